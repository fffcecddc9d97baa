// Floor of the key import report: reads the file in the same 1023-character fgets pieces and
// prints one line, but searches nothing.
#include <cstdio>

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  std::FILE* file = std::fopen(argv[1], "r");
  if (file == nullptr) return 1;
  char piece[1024];
  long pieces = 0;
  while (std::fgets(piece, sizeof piece, file) != nullptr) ++pieces;
  std::fclose(file);
  std::printf("%ld pieces read.\n", pieces);
  return 0;
}
