// A scratch folder for one test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace mq::test {

class TempDir {
 public:
  TempDir() {
    std::string Tmpl = (std::filesystem::temp_directory_path() / "mq-core-XXXXXX").string();
    // mkdtemp creates the folder and writes its unique name over the X's in place. If it fails,
    // Path_ stays empty and the destructor has nothing to remove.
    if (::mkdtemp(Tmpl.data()) != nullptr) Path_ = Tmpl;
  }
  ~TempDir() {
    // With an error code, remove_all reports file errors there instead of throwing out of the
    // destructor.
    std::error_code Ec;
    if (!Path_.empty()) std::filesystem::remove_all(Path_, Ec);
  }
  // A copy would remove the folder while the other object still used it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& Name) const { return Path_ + "/" + Name; }
  const std::string& Path() const { return Path_; }

 private:
  std::string Path_;
};

inline void WriteBytes(const std::string& File, const std::string& Data) {
  // The temporary stream closes at the end of this statement, so the bytes are in the file when
  // the function returns.
  std::ofstream(File, std::ios::binary) << Data;
}

inline std::string ReadBytes(const std::string& File) {
  std::ifstream In(File, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

}  // namespace mq::test
