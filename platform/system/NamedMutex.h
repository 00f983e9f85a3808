// Named mutexes as lock files: a file in the private runtime folder, held with flock for as long
// as the handle lives. "Exists" means some open handle (in this or another process) holds it.
// The files are never unlinked: removing a held lock file would let a second holder appear.
#pragma once

#include <memory>
#include <string>

namespace mq {

// $XDG_RUNTIME_DIR/marrowquill when that is set and usable, else a 0700 folder owned by the
// user under the temporary folder; made on first use. Never a folder that others can write.
std::string RuntimeFolder();

class TNamedMutex {
 public:
  // CreateMutex: opens or creates the named mutex and holds it. AlreadyExisted tells whether
  // another handle held it before. Raises Exception when the lock file cannot be made.
  static std::unique_ptr<TNamedMutex> Create(const std::string& Name, bool* AlreadyExisted = nullptr);
  // OpenMutex as a test: true when some handle holds a mutex of this name.
  static bool Exists(const std::string& Name);
  ~TNamedMutex();
  TNamedMutex(const TNamedMutex&) = delete;
  TNamedMutex& operator=(const TNamedMutex&) = delete;
  const std::string& Name() const { return Name_; }

 private:
  TNamedMutex(std::string Name, int Fd) : Name_(std::move(Name)), Fd_(Fd) {}
  std::string Name_;
  int Fd_;
};

}  // namespace mq
