#ifndef KORVEL_TESTS_TEMP_DIR_H
#define KORVEL_TESTS_TEMP_DIR_H

#include <string>
#include <string_view>

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object is destroyed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes `content` byte for byte to `name` inside the folder; returns the file's path.
  std::string Write(const std::string& name, std::string_view content) const;

 private:
  std::string path_;
};

// Writes `content` byte for byte to `path`, creating its folders.
void WriteFile(const std::string& path, std::string_view content);
// The whole content of `path`; empty when it cannot be read.
std::string ReadFile(const std::string& path);

#endif  // KORVEL_TESTS_TEMP_DIR_H
