// The yardstick for the start-up benchmark: a C++ program that links only
// the standard library and writes one line.
#include <iostream>

int main() {
  std::cout << "ready" << std::endl;
  return 0;
}
