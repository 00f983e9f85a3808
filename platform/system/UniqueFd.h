// One open file descriptor, closed when its owner goes out of scope.
#pragma once

#include <unistd.h>

namespace mq {

class TUniqueFd {
 public:
  explicit TUniqueFd(int Fd = -1) : Fd_(Fd) {}
  ~TUniqueFd() {
    if (Fd_ >= 0) ::close(Fd_);
  }
  TUniqueFd(const TUniqueFd&) = delete;
  TUniqueFd& operator=(const TUniqueFd&) = delete;
  int Get() const { return Fd_; }
  bool Valid() const { return Fd_ >= 0; }
  // Hands the descriptor over; the owner no longer closes it.
  int Release() {
    int Fd = Fd_;
    Fd_ = -1;
    return Fd;
  }
  // Closes now; false (with errno set) when close reports an error, as a late write error is.
  bool Close() {
    int Fd = Fd_;
    Fd_ = -1;
    return Fd < 0 || ::close(Fd) == 0;
  }

 private:
  int Fd_;
};

}  // namespace mq
