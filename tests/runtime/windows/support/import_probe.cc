// Linked without -static by the import check's own test: it must import libstdc++-6.dll.
#include <iostream>

int main() {
  std::cout << "probe\n";
  return 0;
}
