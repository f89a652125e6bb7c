#include "platform/jobs/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/jobs/FileDescriptor.h"

namespace solvane {

namespace {
std::string SizeText(std::uintmax_t Bytes) {
  return Bytes % (1024 * 1024) == 0 ? std::to_string(Bytes / (1024 * 1024)) + " MiB"
                                    : std::to_string(Bytes) + " bytes";
}

}  // namespace

std::optional<std::string> ReadInputFile(const std::filesystem::path& File, std::uintmax_t Limit,
                                         std::string& Why) {
  // Opened without waiting (a FIFO in its place never blocks), then judged by
  // what was opened, not by the name, which may be swapped meanwhile.
  const TFileDescriptor In(::open(File.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat Info {};
  if (In.Get() < 0 || ::fstat(In.Get(), &Info) != 0) {
    Why = "cannot be read";
    return std::nullopt;
  }
  if (!S_ISREG(Info.st_mode)) {
    Why = "is not a regular file";
    return std::nullopt;
  }
  const std::string TooLarge = "is larger than " + SizeText(Limit);
  if (static_cast<std::uintmax_t>(Info.st_size) > Limit) {
    Why = TooLarge;
    return std::nullopt;
  }
  // A file that grows while it is read stops at the limit all the same.
  std::string Text;
  std::array<char, 64 * 1024> Chunk{};
  for (;;) {
    const ssize_t Got = ::read(In.Get(), Chunk.data(), Chunk.size());
    if (Got < 0 && errno == EINTR) {
      continue;
    }
    if (Got < 0) {
      Why = "cannot be read";
      return std::nullopt;
    }
    if (Got == 0) {
      return Text;
    }
    Text.append(Chunk.data(), static_cast<std::size_t>(Got));
    if (Text.size() > Limit) {
      Why = TooLarge;
      return std::nullopt;
    }
  }
}

}  // namespace solvane
