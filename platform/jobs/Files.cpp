#include "platform/jobs/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace solvane {

namespace {

[[noreturn]] void ThrowErrno(const char* Doing) {
  throw std::system_error(errno, std::generic_category(), Doing);
}

// The folder File is in; "." for a bare name.
std::filesystem::path FolderOf(const std::filesystem::path& File) {
  const std::filesystem::path Folder = File.parent_path();
  return Folder.empty() ? std::filesystem::path(".") : Folder;
}

}  // namespace

EFileError::EFileError(const std::string& What, std::filesystem::path File, std::error_code Error)
    : std::runtime_error(What + ": " + Error.message()), FFile(std::move(File)), FError(Error) {}

std::filesystem::path RunningExecutable() {
  std::error_code Ignored;
  return std::filesystem::read_symlink("/proc/self/exe", Ignored);
}

void TFileSystem::ReplaceFile(const std::filesystem::path& File, std::string_view Bytes) const {
  const char* Doing = "create a temporary file for";
  try {
    std::filesystem::path Temporary;
    TFileDescriptor Out = CreateTemporary(File, Temporary);
    try {
      Doing = "write";
      Write(Out, Bytes);
      Doing = "flush";
      Sync(Out);
      Doing = "close";
      if (Out.Close() != 0) {
        ThrowErrno("close");
      }
      Doing = "replace";
      Rename(Temporary, File);
    } catch (...) {
      Remove(Temporary);
      throw;
    }
    Doing = "flush the folder of";
    SyncFolder(FolderOf(File));
  } catch (const std::system_error& E) {
    throw EFileError(std::string("cannot ") + Doing + " " + File.string(), File, E.code());
  }
}

// A name beside File that no other file has, made by this call alone: never an
// existing file, never through a link planted under that name.
TFileDescriptor TFileSystem::CreateTemporary(const std::filesystem::path& File,
                                             std::filesystem::path& Temporary) const {
  constexpr int Attempts = 16;
  std::random_device Random;
  for (int I = 0; I < Attempts; ++I) {
    char Suffix[17];
    std::snprintf(Suffix, sizeof Suffix, "%08x%08x", Random(), Random());
    Temporary = File.string() + "." + Suffix + ".tmp";
    if (TFileDescriptor Out = CreateNew(Temporary); Out.Get() >= 0) {
      return Out;
    }
  }
  throw std::system_error(std::make_error_code(std::errc::file_exists), "no free temporary name");
}

TFileDescriptor TFileSystem::Create(const std::filesystem::path& Path) const {
  TFileDescriptor Out(::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (Out.Get() < 0) {
    ThrowErrno("create");
  }
  return Out;
}

TFileDescriptor TFileSystem::CreateNew(const std::filesystem::path& Path) const {
  TFileDescriptor Out(
      ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (Out.Get() < 0 && errno != EEXIST) {
    ThrowErrno("create");
  }
  return Out;
}

void TFileSystem::Write(const TFileDescriptor& File, std::string_view Bytes) const {
  while (!Bytes.empty()) {
    const ssize_t N = ::write(File.Get(), Bytes.data(), Bytes.size());
    if (N < 0 && errno == EINTR) {
      continue;
    }
    if (N <= 0) {
      errno = N == 0 ? EIO : errno;
      ThrowErrno("write");
    }
    Bytes.remove_prefix(static_cast<std::size_t>(N));
  }
}

void TFileSystem::Sync(const TFileDescriptor& File) const {
  if (::fsync(File.Get()) != 0) {
    ThrowErrno("fsync");
  }
}

void TFileSystem::Rename(const std::filesystem::path& From, const std::filesystem::path& To) const {
  if (::rename(From.c_str(), To.c_str()) != 0) {
    ThrowErrno("rename");
  }
}

void TFileSystem::SyncFolder(const std::filesystem::path& Folder) const {
  const TFileDescriptor Entries(::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (Entries.Get() < 0) {
    ThrowErrno("open");
  }
  if (::fsync(Entries.Get()) != 0 && errno != EINVAL) {
    ThrowErrno("fsync");
  }
}

void TFileSystem::Remove(const std::filesystem::path& Path) const noexcept {
  ::unlink(Path.c_str());
}

}  // namespace solvane
