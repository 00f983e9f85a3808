// A scratch folder for one test and small helpers to fill it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace mqtest {

class TTempFolder {
 public:
  TTempFolder() {
    // A writable array, because mkdtemp replaces the X characters in place with the name it has
    // created.
    char Template[] = "/tmp/mq-shell-XXXXXX";
    Path = mkdtemp(Template);
  }
  // remove_all deletes symbolic links themselves and does not follow them, so links made by a test
  // cannot take their targets along.
  ~TTempFolder() { std::filesystem::remove_all(Path); }
  std::string File(const std::string& Rel, const std::string& Text = "x") const {
    const std::string P = Path + "/" + Rel;
    std::filesystem::create_directories(std::filesystem::path(P).parent_path());
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the path is returned.
    std::ofstream(P) << Text;
    return P;
  }
  std::string Dir(const std::string& Rel) const {
    const std::string P = Path + "/" + Rel;
    std::filesystem::create_directories(P);
    return P;
  }
  std::string Path;
};

// Sets an environment variable for one scope.
class TEnv {
 public:
  TEnv(const char* Name, const std::string& Value) : Name_(Name) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. Had_
    // tells a variable that was empty from one that was not set, so the latter is removed again.
    if (const char* Old = std::getenv(Name)) Old_ = Old, Had_ = true;
    setenv(Name, Value.c_str(), 1);
  }
  ~TEnv() {
    if (Had_)
      setenv(Name_, Old_.c_str(), 1);
    else
      unsetenv(Name_);
  }
  // A copy would restore the variable a second time, perhaps over a newer value.
  TEnv(const TEnv&) = delete;
  TEnv& operator=(const TEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object, as a string literal does.
  const char* Name_;
  std::string Old_;
  bool Had_ = false;
};

}  // namespace mqtest
