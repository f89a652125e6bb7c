#pragma once

// A PostgreSQL server of its own for tests and benchmarks: a new cluster in a
// temporary folder, listening on a Unix socket in that folder only, stopped and
// removed when the object goes. Run as root, the server runs as an
// unprivileged user (postgres, else nobody), which owns the folder.

#include <filesystem>
#include <string>

namespace solvane::history {

class TPrivateCluster {
 public:
  // Durable: the server flushes to disk as a real one does (benchmarks);
  // otherwise it skips fsync, which is all a test needs. Throws
  // std::runtime_error, saying how to install PostgreSQL where it is missing.
  explicit TPrivateCluster(bool Durable = false);
  // A durable server whose data stays in Kept between runs (made there the
  // first time), stopped but not removed when the object goes: a benchmark's
  // store filled once. Kept's path must be short (the socket lies in it).
  explicit TPrivateCluster(const std::filesystem::path& Kept);
  TPrivateCluster(const TPrivateCluster&) = delete;
  TPrivateCluster& operator=(const TPrivateCluster&) = delete;
  ~TPrivateCluster();

  // A new, empty database on the server, as a connection string.
  std::string NewDatabase();
  // The folder of the server's socket (its "host").
  const std::filesystem::path& SocketFolder() const { return Folder; }
  // The connection string of database Name on the server, made or not.
  std::string Location(const std::string& Name) const;

 private:
  void Start(bool Durable);
  void Stop();

  std::filesystem::path Binaries;
  std::filesystem::path Folder;
  int Databases = 0;
  bool Keep = false;
};

}  // namespace solvane::history
