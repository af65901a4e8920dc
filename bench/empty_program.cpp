// An empty C++ program, compiled and linked the way parlowen is: the yardstick for parlowen's
// own heap and resident memory.
int main() {
  return 0;
}
