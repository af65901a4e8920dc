// Bounded text: a value of 0 to N one-byte characters held in place, never on the heap.
// Assigning a longer value keeps its first N characters; joining texts gives at most 255
// characters; two texts are equal only with the same length and the same bytes.
#pragma once

#include <cstdint>
#include <cstring>

template <int N>
class Text {
  static_assert(N > 0 && N <= 255, "a text holds 1 to 255 characters");

 public:
  static constexpr int kCapacity = N;

  constexpr Text() = default;
  Text(const char* chars) { Assign(chars); }  // NOLINT: texts are assigned from literals freely
  template <int M>
  Text(const Text<M>& other) {  // NOLINT
    Assign(other.Data(), other.Length());
  }
  Text& operator=(const char* chars) {
    Assign(chars);
    return *this;
  }
  template <int M>
  Text& operator=(const Text<M>& other) {
    Assign(other.Data(), other.Length());
    return *this;
  }

  void Assign(const char* chars) { Assign(chars, static_cast<int>(std::strlen(chars))); }
  void Assign(const char* chars, int count) {
    if (count > N) count = N;
    if (count < 0) count = 0;
    std::memmove(chars_, chars, static_cast<size_t>(count));
    length_ = static_cast<uint8_t>(count);
    chars_[length_] = 0;
  }
  void Clear() {
    length_ = 0;
    chars_[0] = 0;
  }
  void Append(char c) {
    if (length_ >= N) return;
    chars_[length_++] = c;
    chars_[length_] = 0;
  }
  void Append(const char* chars, int count) {
    for (int i = 0; i < count; ++i) Append(chars[i]);
  }
  void Append(const char* chars) { Append(chars, static_cast<int>(std::strlen(chars))); }
  template <int M>
  void Append(const Text<M>& other) {
    Append(other.Data(), other.Length());
  }

  int Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  const char* Data() const { return chars_; }
  // NUL-terminated, for the platform services.
  const char* CStr() const { return chars_; }
  char operator[](int index) const { return chars_[index]; }
  char Last() const { return length_ > 0 ? chars_[length_ - 1] : '\0'; }

  template <int M>
  bool operator==(const Text<M>& other) const {
    return length_ == other.Length() &&
           std::memcmp(chars_, other.Data(), static_cast<size_t>(length_)) == 0;
  }
  bool operator==(const char* chars) const {
    size_t count = std::strlen(chars);
    return count == length_ && std::memcmp(chars_, chars, count) == 0;
  }

 private:
  uint8_t length_ = 0;
  char chars_[N + 1] = {};
};

// The working text of messages and command lines.
using Joined = Text<255>;

template <int A, int B>
Joined operator+(const Text<A>& left, const Text<B>& right) {
  Joined result = left;
  result.Append(right);
  return result;
}
template <int A>
Joined operator+(const Text<A>& left, const char* right) {
  Joined result = left;
  result.Append(right);
  return result;
}
template <int B>
Joined operator+(const char* left, const Text<B>& right) {
  Joined result = left;
  result.Append(right);
  return result;
}
