#pragma once

// The files of the OS as the program uses them. Each step is one virtual call
// that does what the system does, so a test wraps a step (fails a rename, looks
// at a temporary file) and leaves the others to the system. A job reaches them
// through its OS services (IOsServices, JobContext.h); a writer outside a job
// uses a TFileSystem of its own, which holds nothing.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/jobs/FileDescriptor.h"

namespace solvane {

// A file could not be written: what names the file and why ("cannot write
// /visits/v1/visit.json: No space left on device").
class EFileError : public std::runtime_error {
 public:
  EFileError(const std::string& What, std::filesystem::path File, std::error_code Error);
  const std::filesystem::path& File() const { return FFile; }
  std::error_code Error() const { return FError; }

 private:
  std::filesystem::path FFile;
  std::error_code FError;
};

// The path of the running program as the OS knows it; empty when it cannot be
// read. The one place that asks.
std::filesystem::path RunningExecutable();

class TFileSystem {
 public:
  virtual ~TFileSystem() = default;

  virtual std::filesystem::path ExecutablePath() const { return RunningExecutable(); }

  // Replaces File whole with Bytes, durably: a new temporary file beside it
  // ("<name>.<16 hex digits>.tmp", created by this call alone, never through a
  // link) is written, flushed to the disk and renamed over File, then the
  // folder is flushed, so a crash or a full disk leaves the old File or the new
  // one, never a part of one. A link at File is replaced, not followed. On any
  // failure the temporary is gone and File is as it was; a failure of the
  // system raises EFileError naming File and the step that failed.
  void ReplaceFile(const std::filesystem::path& File, std::string_view Bytes) const;

  // The steps. Each raises std::system_error with the OS's error.
  // Opens Path for writing, emptied; made when missing (a link is followed).
  virtual TFileDescriptor Create(const std::filesystem::path& Path) const;
  // Makes Path and opens it for writing, only where no file or link of that
  // name exists: an invalid descriptor when one does.
  virtual TFileDescriptor CreateNew(const std::filesystem::path& Path) const;
  virtual void Write(const TFileDescriptor& File, std::string_view Bytes) const;
  // Flushes what was written to File to the disk.
  virtual void Sync(const TFileDescriptor& File) const;
  virtual void Rename(const std::filesystem::path& From, const std::filesystem::path& To) const;
  // Flushes the folder's entries (a rename in it) to the disk; a file system
  // that cannot flush a folder keeps them as it does.
  virtual void SyncFolder(const std::filesystem::path& Folder) const;
  virtual void Remove(const std::filesystem::path& Path) const noexcept;

 private:
  TFileDescriptor CreateTemporary(const std::filesystem::path& File,
                                  std::filesystem::path& Temporary) const;
};

}  // namespace solvane
