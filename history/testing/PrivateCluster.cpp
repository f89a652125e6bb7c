#include "history/testing/PrivateCluster.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace solvane::history {
namespace {

namespace fs = std::filesystem;

constexpr const char* SuperUser = "solvane";
constexpr const char* InstallHint =
    "PostgreSQL's server programs are needed for the PostgreSQL store tests and were not found "
    "(initdb and pg_ctl under /usr/lib/postgresql/<version>/bin, or the folder named by "
    "SOLVANE_POSTGRES_BIN): install them with `apt-get install postgresql` or "
    "scripts/install-deps.sh";

bool HasServerPrograms(const fs::path& Bin) {
  std::error_code Error;
  return fs::exists(Bin / "initdb", Error) && fs::exists(Bin / "pg_ctl", Error);
}

// The bin folder given, or that of the newest PostgreSQL installed.
fs::path FindBinaries() {
  if (const char* Given = std::getenv("SOLVANE_POSTGRES_BIN"); Given && *Given) {
    if (!HasServerPrograms(Given)) {
      throw std::runtime_error(InstallHint);
    }
    return Given;
  }
  fs::path Best;
  int BestVersion = -1;
  std::error_code Error;
  for (const auto& Entry : fs::directory_iterator("/usr/lib/postgresql", Error)) {
    const fs::path Bin = Entry.path() / "bin";
    const int Version = std::atoi(Entry.path().filename().c_str());
    if (HasServerPrograms(Bin) && Version > BestVersion) {
      Best = Bin;
      BestVersion = Version;
    }
  }
  if (Best.empty()) {
    throw std::runtime_error(InstallHint);
  }
  return Best;
}

// Who runs the server: this process, or when it is root an unprivileged user.
struct TServerUser {
  bool Switch = false;
  uid_t Uid = 0;
  gid_t Gid = 0;
};

TServerUser ServerUser() {
  if (geteuid() != 0) {
    return {};
  }
  for (const char* Name : {"postgres", "nobody"}) {
    if (const passwd* Entry = getpwnam(Name)) {
      return {true, Entry->pw_uid, Entry->pw_gid};
    }
  }
  throw std::runtime_error(
      "Running as root, and neither user postgres nor nobody exists to "
      "run the private PostgreSQL server as");
}

std::string Tail(const fs::path& Log) {
  std::ifstream In(Log);
  std::stringstream Text;
  Text << In.rdbuf();
  const std::string All = Text.str();
  return All.size() > 2000 ? All.substr(All.size() - 2000) : All;
}

// Runs a program of the server (no shell) with its output in Log; throws with
// the log's end when it fails.
void RunProgram(const std::vector<std::string>& Arguments, const fs::path& Folder,
                const fs::path& Log) {
  const TServerUser User = ServerUser();
  std::vector<char*> Argv;
  for (const std::string& Argument : Arguments) {
    Argv.push_back(const_cast<char*>(Argument.c_str()));
  }
  Argv.push_back(nullptr);
  const pid_t Child = fork();
  if (Child == 0) {
    const int Out = open(Log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const bool Ready = Out >= 0 && dup2(Out, 1) >= 0 && dup2(Out, 2) >= 0 &&
                       (!User.Switch || (setgroups(0, nullptr) == 0 && setgid(User.Gid) == 0 &&
                                         setuid(User.Uid) == 0)) &&
                       chdir(Folder.c_str()) == 0;
    if (Ready) {
      execv(Argv[0], Argv.data());
    }
    _exit(127);
  }
  int Status = 0;
  if (Child < 0 || waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status) ||
      WEXITSTATUS(Status) != 0) {
    throw std::runtime_error("The private PostgreSQL server's " +
                             fs::path(Arguments[0]).filename().string() + " failed:\n" + Tail(Log));
  }
}

fs::path MakeFolder() {
  const TServerUser User = ServerUser();
  const char* Temp = std::getenv("TMPDIR");
  // The socket's path must stay short, and the server's user must reach it:
  // a long TMPDIR, or any when the server runs as another user, is not used.
  const bool OwnTemp = Temp && *Temp && std::string_view(Temp).size() < 60 && !User.Switch;
  std::string Pattern = std::string(OwnTemp ? Temp : "/tmp") + "/solvane-pg-XXXXXX";
  if (!mkdtemp(Pattern.data())) {
    throw std::runtime_error("Cannot make a folder for the private PostgreSQL server in " +
                             Pattern);
  }
  if (User.Switch && chown(Pattern.c_str(), User.Uid, User.Gid) != 0) {
    throw std::runtime_error("Cannot hand " + Pattern + " to the PostgreSQL server's user");
  }
  return Pattern;
}

struct TFinishConn {
  void operator()(PGconn* Conn) const { PQfinish(Conn); }
};
struct TClearResult {
  void operator()(PGresult* Result) const { PQclear(Result); }
};

}  // namespace

TPrivateCluster::TPrivateCluster(bool Durable) : Binaries(FindBinaries()), Folder(MakeFolder()) {
  try {
    Start(Durable);
  } catch (...) {
    Stop();
    throw;
  }
}

TPrivateCluster::TPrivateCluster(const fs::path& Kept)
    : Binaries(FindBinaries()), Folder(fs::absolute(Kept)), Keep(true) {
  fs::create_directories(Folder);
  const TServerUser User = ServerUser();
  if (User.Switch && chown(Folder.c_str(), User.Uid, User.Gid) != 0) {
    throw std::runtime_error("Cannot hand " + Folder.string() + " to the PostgreSQL server's user");
  }
  Start(true);
}

TPrivateCluster::~TPrivateCluster() {
  Stop();
}

void TPrivateCluster::Start(bool Durable) {
  const fs::path Data = Folder / "data";
  const fs::path Log = Folder / "setup.log";
  // A kept cluster is made once.
  if (!Keep || !fs::exists(Data / "PG_VERSION")) {
    RunProgram({(Binaries / "initdb").string(), "-D", Data.string(), "-U", SuperUser, "-A", "trust",
                "-E", "UTF8", "--locale=C", "--no-sync"},
               Folder, Log);
    std::ofstream Config(Data / "postgresql.conf", std::ios::app);
    Config << "listen_addresses = ''\n"
           << "unix_socket_directories = '" << Folder.string() << "'\n"
           << (Durable ? "" : "fsync = off\nsynchronous_commit = off\n");
  }
  RunProgram({(Binaries / "pg_ctl").string(), "-D", Data.string(), "-l",
              (Folder / "server.log").string(), "-w", "-t", "120", "start"},
             Folder, Log);
}

void TPrivateCluster::Stop() {
  const fs::path Data = Folder / "data";
  try {
    if (fs::exists(Data / "postmaster.pid")) {
      RunProgram({(Binaries / "pg_ctl").string(), "-D", Data.string(), "-m",
                  Keep ? "fast" : "immediate", "-w", "stop"},
                 Folder, Folder / "setup.log");
    }
  } catch (const std::exception&) {
    // Removing the folder below takes the socket with it.
  }
  if (Keep) {
    return;
  }
  std::error_code Ignored;
  fs::remove_all(Folder, Ignored);
}

std::string TPrivateCluster::Location(const std::string& Name) const {
  return "host=" + Folder.string() + " user=" + SuperUser + " dbname=" + Name;
}

std::string TPrivateCluster::NewDatabase() {
  const std::string Host = "host=" + Folder.string() + " user=" + SuperUser;
  const std::string Name = "history_" + std::to_string(++Databases);
  const std::unique_ptr<PGconn, TFinishConn> Conn(PQconnectdb((Host + " dbname=postgres").c_str()));
  const std::unique_ptr<PGresult, TClearResult> Result(PQexecParams(
      Conn.get(), ("CREATE DATABASE " + Name).c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
  if (PQresultStatus(Result.get()) != PGRES_COMMAND_OK) {
    throw std::runtime_error("Cannot make a database on the private PostgreSQL server: " +
                             std::string(PQerrorMessage(Conn.get())));
  }
  return Host + " dbname=" + Name;
}

}  // namespace solvane::history
