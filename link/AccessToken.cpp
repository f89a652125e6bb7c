#include "link/AccessToken.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace solvane {

namespace {

constexpr std::size_t TokenBytes = 32;
constexpr mode_t OwnerOnly = S_IRUSR | S_IWUSR;

std::runtime_error FileError(const std::string& Path, const std::string& What) {
  return std::runtime_error("the token file " + Path + " " + What);
}

// Closes a file descriptor when it goes.
class TFd {
 public:
  explicit TFd(int Fd) : FFd(Fd) {}
  ~TFd() {
    if (FFd >= 0) {
      ::close(FFd);
    }
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }

 private:
  int FFd;
};

}  // namespace

std::string NewToken() {
  std::random_device Source;  // the system's entropy source
  std::uniform_int_distribution<int> Byte(0, 255);
  constexpr const char* Hex = "0123456789abcdef";
  std::string Out;
  for (std::size_t I = 0; I < TokenBytes; ++I) {
    const int B = Byte(Source);
    Out += Hex[B >> 4];
    Out += Hex[B & 15];
  }
  return Out;
}

bool SameToken(const std::string& Given, const std::string& Expected) {
  // Every byte of the expected token is looked at, whatever was given.
  unsigned Differs = Given.size() == Expected.size() ? 0U : 1U;
  for (std::size_t I = 0; I < Expected.size(); ++I) {
    const char G = I < Given.size() ? Given[I] : '\0';
    Differs |= static_cast<unsigned char>(G ^ Expected[I]);
  }
  return Differs == 0 && !Expected.empty();
}

std::string ReadTokenFile(const std::string& Path) {
  struct stat Info {};
  if (::stat(Path.c_str(), &Info) != 0) {
    throw FileError(Path, std::string("cannot be read: ") + std::strerror(errno));
  }
  if ((Info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    throw FileError(
        Path, "can be read by others than its owner; make it private (chmod 600 " + Path + ")");
  }
  std::ifstream In(Path);
  std::string Token;
  std::getline(In, Token);
  while (!Token.empty() && (Token.back() == '\r' || Token.back() == ' ')) {
    Token.pop_back();
  }
  if (Token.empty()) {
    throw FileError(Path, "holds no token");
  }
  return Token;
}

void WriteTokenFile(const std::string& Path, const std::string& Token) {
  const TFd File(::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, OwnerOnly));
  // A file that existed keeps its mode on open: make it private before writing.
  if (File.Get() < 0 || ::fchmod(File.Get(), OwnerOnly) != 0) {
    throw FileError(Path, std::string("cannot be written: ") + std::strerror(errno));
  }
  const std::string Line = Token + "\n";
  if (::write(File.Get(), Line.data(), Line.size()) != static_cast<ssize_t>(Line.size())) {
    throw FileError(Path, std::string("cannot be written: ") + std::strerror(errno));
  }
}

}  // namespace solvane
