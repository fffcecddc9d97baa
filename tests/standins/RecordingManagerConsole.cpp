// Test stand-in for the manager console. It appends the argument vector it received, byte for
// byte, to the file named by KORVEL_STANDIN_RECORD, says on standard output that it ran, and
// ends with the exit code given in KORVEL_STANDIN_EXIT (0 when unset).
//
// Record format, per run: the argument count on a line, then for each argument (argv[0]
// included) its length on a line, its bytes and a line end.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char* argv[]) {
  if (const char* record_path = std::getenv("KORVEL_STANDIN_RECORD")) {
    std::FILE* record = std::fopen(record_path, "ab");
    if (record == nullptr) return 99;
    std::fprintf(record, "%d\n", argc);
    for (int i = 0; i < argc; ++i) {
      const std::size_t length = std::strlen(argv[i]);
      std::fprintf(record, "%zu\n", length);
      std::fwrite(argv[i], 1, length, record);
      std::fputc('\n', record);
    }
    if (std::fclose(record) != 0) return 99;
  }
  std::printf("[manager console %s]\n", argc > 1 ? argv[1] : "");
  const char* exit_code = std::getenv("KORVEL_STANDIN_EXIT");
  return exit_code == nullptr ? 0 : std::atoi(exit_code);
}
