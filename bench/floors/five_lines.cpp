// Floor of start-up: a minimal C++ program that prints five lines, each flushed, through the
// standard C++ streams.
#include <iostream>

int main() {
  std::cout << "company_name=Acme" << std::endl;
  std::cout << "last name=Doe" << std::endl;
  std::cout << "first name=John" << std::endl;
  std::cout << "email=j@acme.example" << std::endl;
  std::cout << "phone=123" << std::endl;
  return 0;
}
