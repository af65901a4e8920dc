// Keeps every tool library non-empty while a tool is a single main.cpp.
