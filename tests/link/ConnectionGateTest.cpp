#include "link/ConnectionGate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/jobs/FileDescriptor.h"
#include "tests/link/LoopbackSocket.h"

namespace solvane {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The server's side: every connection the gate admits, held until the test
// lets it go.
class TAdmitted {
 public:
  void operator()(int Fd) {
    const std::lock_guard G(FMutex);
    FHeld.emplace_back(Fd);
    FCv.notify_all();
  }
  // Waits up to 10 s for Count connections in all.
  bool Reach(std::size_t Count) {
    std::unique_lock L(FMutex);
    return FCv.wait_for(L, 10s, [&] { return FHeld.size() >= Count; });
  }
  std::size_t Count() {
    const std::lock_guard G(FMutex);
    return FHeld.size();
  }
  // Whether every connection held sends a small write at once, without
  // waiting for the acknowledgement of the last (TCP_NODELAY).
  bool SendAtOnce() {
    const std::lock_guard G(FMutex);
    return std::all_of(FHeld.begin(), FHeld.end(), [](const TFileDescriptor& Fd) {
      int On = 0;
      socklen_t Size = sizeof On;
      return getsockopt(Fd.Get(), IPPROTO_TCP, TCP_NODELAY, &On, &Size) == 0 && On != 0;
    });
  }
  // Closes the oldest.
  void CloseOne() {
    const std::lock_guard G(FMutex);
    FHeld.erase(FHeld.begin());
  }

 private:
  std::mutex FMutex;
  std::condition_variable FCv;
  std::vector<TFileDescriptor> FHeld;
};

TEST(ConnectionGate, APeerHoldsItsShareAndGetsAPlaceAgainOnceOneCloses) {
  TAdmitted Admitted;
  TConnectionGate Gate("127.0.0.1:0", {2, 100}, std::ref(Admitted), {});
  const auto First = Connect(Gate.Address());
  const auto Second = Connect(Gate.Address());
  ASSERT_TRUE(Admitted.Reach(2));

  const auto Third = Connect(Gate.Address());
  EXPECT_EQ(Said(Third),
            std::string(RefusalPrefix) +
                "it holds 2 connections from 127.0.0.1, as many as it takes from one place\n");
  EXPECT_THAT(WhyNotAdmitted(Gate.Address()), HasSubstr("connections from 127.0.0.1"));
  const auto Elsewhere = Connect(Gate.Address(), "127.0.0.2");
  EXPECT_TRUE(Admitted.Reach(3)) << "another peer has places of its own";

  Admitted.CloseOne();
  const auto Again = Connect(Gate.Address());
  EXPECT_TRUE(Admitted.Reach(3)) << "a place freed is taken again";
  EXPECT_EQ(Said(Again), "");
}

// A command's reply is a few bytes: held back until the peer acknowledged the
// last ones, each command over TCP waited for the peer's delayed acknowledgement.
TEST(ConnectionGate, TheTcpConnectionsItAdmitsSendSmallRepliesAtOnce) {
  TAdmitted Admitted;
  TConnectionGate Gate("127.0.0.1:0", {}, std::ref(Admitted), {});
  const TFileDescriptor Client = Connect(Gate.Address());
  ASSERT_TRUE(Admitted.Reach(1));
  EXPECT_TRUE(Admitted.SendAtOnce());
}

TEST(ConnectionGate, TheServerHoldsNoMoreThanItsTotal) {
  TAdmitted Admitted;
  TConnectionGate Gate("127.0.0.1:0", {16, 2}, std::ref(Admitted), {});
  const auto First = Connect(Gate.Address(), "127.0.0.2");
  const auto Second = Connect(Gate.Address(), "127.0.0.3");
  ASSERT_TRUE(Admitted.Reach(2));
  EXPECT_THAT(Said(Connect(Gate.Address(), "127.0.0.4")),
              HasSubstr("holds 2 connections, as many as its open files allow"));
}

TEST(ConnectionGate, ALocalSocketIsTheOwnersAloneAndGoesWithTheGate) {
  const auto Path = std::filesystem::temp_directory_path() /
                    ("solvane-gate-" + std::to_string(getpid()) + ".sock");
  TAdmitted Admitted;
  {
    TConnectionGate Gate("unix:" + Path.string(), {1, 100}, std::ref(Admitted), {});
    EXPECT_EQ(Gate.Address(), "unix:" + Path.string());
    struct stat Socket {};
    ASSERT_EQ(stat(Path.c_str(), &Socket), 0);
    EXPECT_EQ(Socket.st_mode & 0777, 0600u);
    EXPECT_EQ(WhyNotAdmitted(Gate.Address()), "") << "the first connection is welcome";
    ASSERT_TRUE(Admitted.Reach(1));
    EXPECT_THAT(WhyNotAdmitted(Gate.Address()),
                HasSubstr("from this machine (local socket), as many as it takes"));
  }
  EXPECT_FALSE(std::filesystem::exists(Path));
}

TEST(ConnectionGate, NothingListensIsSaidAsSuch) {
  std::string Address;
  {
    TAdmitted Admitted;
    Address = TConnectionGate("127.0.0.1:0", {}, std::ref(Admitted), {}).Address();
  }
  EXPECT_EQ(WhyNotAdmitted(Address), "nothing listens there");
  EXPECT_THROW(TConnectionGate("127.0.0.1", {}, [](int) {}, {}), std::runtime_error);
}

// Out of open files, a connection is still taken and told why, and accepting
// goes on once files are free. Run in a process of its own, whose open-file
// limit it lowers.
TEST(ConnectionGateDeathTest, OutOfOpenFilesItRefusesWithTheReasonAndRecovers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto RefusesAndRecovers = [] {
    TAdmitted Admitted;
    TConnectionGate Gate("127.0.0.1:0", {}, std::ref(Admitted), {});
    rlimit Limit{};
    getrlimit(RLIMIT_NOFILE, &Limit);
    Limit.rlim_cur = 256;
    setrlimit(RLIMIT_NOFILE, &Limit);
    std::vector<TFileDescriptor> Filling;
    for (int Fd; (Fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
      Filling.emplace_back(Fd);
    }
    Filling.pop_back();  // one file left: the client's socket
    const auto Refused = Connect(Gate.Address());
    const bool Told = Said(Refused).find("it is out of open files") != std::string::npos;
    Filling.clear();
    const auto Later = Connect(Gate.Address());
    return Told && Admitted.Reach(1);
  };
  EXPECT_EXIT(std::exit(RefusesAndRecovers() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace solvane
