// Floor of the exported key listing: reads the file with the same 256-byte fgets pieces and
// writes the given number of lines, one flushed write each, but searches nothing.
//   listing_floor <file> <lines>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
  if (argc != 3) return 2;
  std::FILE* file = std::fopen(argv[1], "r");
  if (file == nullptr) return 1;
  long lines = std::atol(argv[2]);
  char piece[256];
  while (std::fgets(piece, sizeof piece, file) != nullptr) {
    if (lines > 0) {
      std::fputs("Application Name:Application 17\n", stdout);
      std::fflush(stdout);
      --lines;
    }
  }
  std::fclose(file);
  return 0;
}
