#include "link/AccessToken.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

#include "platform/jobs/FileDescriptor.h"

namespace solvane {

namespace {

constexpr std::size_t TokenBytes = 32;
constexpr mode_t OwnerOnly = S_IRUSR | S_IWUSR;

std::runtime_error FileError(const std::string& Path, const std::string& What) {
  return std::runtime_error("the token file " + Path + " " + What);
}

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

// A token weaker than a generated one (32 random bytes) is refused: its
// strength is its length times the bits of each character, by the smallest of
// the usual alphabets that holds all of them (hex, letters and digits, printable).
void RequireStrength(const std::string& Path, const std::string& Token) {
  const auto All = [&Token](auto Pred) {
    return std::all_of(Token.begin(), Token.end(),
                       [&Pred](char C) { return Pred(static_cast<unsigned char>(C)); });
  };
  const double BitsEach = All(::isxdigit)  ? 4.0
                          : All(::isalnum) ? std::log2(62.0)
                                           : std::log2(94.0);
  constexpr double Needed = 8.0 * TokenBytes;
  if (static_cast<double>(Token.size()) * BitsEach < Needed) {
    throw FileError(Path, "holds a token weaker than " + std::to_string(TokenBytes) +
                              " random bytes (" + std::to_string(Token.size()) +
                              " characters); remove it and let `solvane instrument serve` "
                              "make one");
  }
}

std::string ReadTokenFile(const std::string& Path) {
  // Not blocking on a FIFO; the file's own ownership and mode, not a name's.
  const TFileDescriptor File(::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat Info {};
  if (File.Get() < 0 || ::fstat(File.Get(), &Info) != 0) {
    throw FileError(Path, std::string("cannot be read: ") + std::strerror(errno));
  }
  if (!S_ISREG(Info.st_mode)) {
    throw FileError(Path, "is no regular file");
  }
  if (Info.st_uid != ::geteuid()) {
    throw FileError(Path, "belongs to another user; a token file must be the user's own");
  }
  if ((Info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    throw FileError(
        Path, "can be read by others than its owner; make it private (chmod 600 " + Path + ")");
  }
  std::array<char, 1024> Buffer{};
  const ssize_t Read = ::read(File.Get(), Buffer.data(), Buffer.size());
  if (Read < 0) {
    throw FileError(Path, std::string("cannot be read: ") + std::strerror(errno));
  }
  std::string Token(Buffer.data(), static_cast<std::size_t>(Read));
  Token = Token.substr(0, Token.find('\n'));
  while (!Token.empty() && (Token.back() == '\r' || Token.back() == ' ')) {
    Token.pop_back();
  }
  if (Token.empty()) {
    throw FileError(Path, "holds no token");
  }
  RequireStrength(Path, Token);
  return Token;
}

void WriteTokenFile(const std::string& Path, const std::string& Token) {
  // A new file only: never one that is there already, nor through a link.
  const TFileDescriptor File(
      ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, OwnerOnly));
  if (File.Get() < 0 && errno == EEXIST) {
    throw FileError(Path, "is there already (a file or a link): it is not overwritten");
  }
  if (File.Get() < 0 || ::fchmod(File.Get(), OwnerOnly) != 0) {
    throw FileError(Path, std::string("cannot be written: ") + std::strerror(errno));
  }
  const std::string Line = Token + "\n";
  if (::write(File.Get(), Line.data(), Line.size()) != static_cast<ssize_t>(Line.size())) {
    throw FileError(Path, std::string("cannot be written: ") + std::strerror(errno));
  }
}

}  // namespace solvane
