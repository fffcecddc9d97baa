// Floor of start-up: a minimal C++ program that prints five lines.
#include <cstdio>
#include <initializer_list>

int main() {
  for (const char* line : {"company_name=Acme\n", "last name=Doe\n", "first name=John\n",
                           "email=j@acme.example\n", "phone=123\n"}) {
    std::fputs(line, stdout);
    std::fflush(stdout);
  }
  return 0;
}
