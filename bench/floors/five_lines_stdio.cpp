// The same five flushed lines through C stdio only: a C++ program that needs no C++ runtime,
// so the linker leaves libstdc++ out. Shown beside the floor to tell the runtime's share.
#include <cstdio>

int main() {
  const char* const lines[] = {"company_name=Acme\n", "last name=Doe\n", "first name=John\n",
                               "email=j@acme.example\n", "phone=123\n"};
  for (const char* line : lines) {
    std::fputs(line, stdout);
    std::fflush(stdout);
  }
  return 0;
}
