// Built with the program's flags, so that its symbols tell whether those flags fortify library
// calls even when the program itself has no call a given compiler chooses to check: GCC checks
// the formatted output, Clang the copy of a length it cannot bound.

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
  char name[16] = {};
  std::memcpy(name, argv[0], std::strlen(argv[0]) % sizeof name);
  std::printf("%d %s\n", argc, name);
}
