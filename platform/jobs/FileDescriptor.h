#pragma once

// An open file descriptor of the OS (a file, a folder, a socket, an eventfd),
// owned: closed once, by Close or when its owner goes.

#include <unistd.h>

#include <utility>

namespace solvane {

class TFileDescriptor {
 public:
  TFileDescriptor() = default;
  explicit TFileDescriptor(int Fd) : FFd(Fd) {}
  ~TFileDescriptor() {
    if (FFd >= 0) {
      ::close(FFd);
    }
  }
  TFileDescriptor(TFileDescriptor&& Other) noexcept : FFd(std::exchange(Other.FFd, -1)) {}
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(TFileDescriptor&& Other) noexcept {
    if (this != &Other) {
      if (FFd >= 0) {
        ::close(FFd);
      }
      FFd = std::exchange(Other.FFd, -1);
    }
    return *this;
  }
  // Negative when the open failed.
  int Get() const { return FFd; }
  int Close() { return ::close(std::exchange(FFd, -1)); }

 private:
  int FFd = -1;
};

}  // namespace solvane
