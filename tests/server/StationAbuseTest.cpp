// The station under abuse: requests built to crash it or to fill its memory,
// connections that never finish their head, more event streams than it
// serves, a page that dies. The engineer's page is answered throughout.

#include <gmock/gmock.h>

#include <atomic>
#include <limits>
#include <thread>

#include "StationFixture.h"

namespace solvane::test {
namespace {

using ::testing::HasSubstr;
using TClock = std::chrono::steady_clock;

// The resident memory of this process, the station's too, in bytes.
std::size_t ResidentBytes() {
  std::ifstream In("/proc/self/statm");
  std::size_t Size = 0;
  std::size_t Resident = 0;
  In >> Size >> Resident;
  return Resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::string Chunked(const std::string& Body, std::size_t Size) {
  std::string Out;
  for (std::size_t At = 0; At < Body.size(); At += Size) {
    const std::string Part = Body.substr(At, Size);
    char Length[32];
    std::snprintf(Length, sizeof Length, "%zx\r\n", Part.size());
    Out += Length + Part + "\r\n";
  }
  return Out + "0\r\n\r\n";
}

// A connection of the test's own, left open until the test ends.
class THeldConnection {
 public:
  THeldConnection(int Port, const std::string& Bytes) : FSocket(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_port = htons(static_cast<std::uint16_t>(Port));
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(FSocket, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0) {
      Send(Bytes);
    }
  }
  ~THeldConnection() { close(FSocket); }
  THeldConnection(const THeldConnection&) = delete;
  THeldConnection& operator=(const THeldConnection&) = delete;
  void Send(const std::string& Bytes) {
    [[maybe_unused]] const auto Sent = send(FSocket, Bytes.data(), Bytes.size(), MSG_NOSIGNAL);
  }
  // What the station sent first (up to 64 bytes); empty when it closed without an answer.
  std::string FirstBytes() {
    pollfd Wait{FSocket, POLLIN, 0};
    char Buffer[64];
    if (poll(&Wait, 1, static_cast<int>(Patience.count() * 1000)) <= 0) {
      return "(nothing in time)";
    }
    const auto N = recv(FSocket, Buffer, sizeof Buffer, 0);
    return N > 0 ? std::string(Buffer, static_cast<std::size_t>(N)) : "";
  }

 private:
  int FSocket;
};

class StationAbuse : public StationServer {
 protected:
  std::string Own() const { return "127.0.0.1:" + std::to_string(Port); }
  // A request head; with the token, as the station's page sends it.
  std::string Head(const std::string& Method, const std::string& Path, bool WithToken) const {
    std::string H = Method + " " + Path + " HTTP/1.1\r\nHost: " + Own() + "\r\n";
    if (WithToken) {
      H += "Cookie: " + server::TokenCookie(Port) + "=" + Token + "\r\nOrigin: http://" + Own() +
           "\r\nContent-Type: application/json\r\n";
    }
    return H;
  }
  std::string Post(const std::string& Path, const std::string& Body) const {
    return Head("POST", Path, true) + "Content-Length: " + std::to_string(Body.size()) +
           "\r\n\r\n" + Body;
  }
  bool Alive() {
    const auto Answer =
        Raw("GET", "/api/state", {{"Cookie", server::TokenCookie(Port) + "=" + Token}});
    return Answer && Answer->status == 200;
  }
};

TEST_F(StationAbuse, RequestsBuiltToCrashOrFloodItAreRefusedAndItAnswersOn) {
  Start();
  const std::string DeepPlan = R"({"plan":{"checks":)" + std::string(200000, '[');
  std::string Flood;
  for (int I = 0; I < 100000; ++I) {
    Flood += "X-Flood-" + std::to_string(I) + ": 1\r\n";
  }
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Status;
  } Rows[] = {
      {"a chunked body over the limit",
       Head("POST", "/api/run", true) + "Transfer-Encoding: chunked\r\n\r\n" +
           Chunked(json{{"check", std::string(200000, 'x')}}.dump(), 4096),
       "HTTP/1.1 413"},
      {"a deep plan, chunked",
       Head("POST", "/api/visit", true) + "Transfer-Encoding: chunked\r\n\r\n" +
           Chunked(DeepPlan, 8192),
       "HTTP/1.1 413"},
      {"a deep plan within the size limit", Post("/api/visit", DeepPlan.substr(0, 60000)),
       "HTTP/1.1 400"},
      {"a deep plan in one-byte chunks",
       Head("POST", "/api/visit", true) + "Transfer-Encoding: chunked\r\n\r\n" +
           Chunked(DeepPlan.substr(0, 5000), 1),
       "HTTP/1.1 400"},
      {"100,000 header lines without the token", Head("GET", "/api/state", false) + Flood + "\r\n",
       "HTTP/1.1 431"},
      {"an 11 MB header line", Head("GET", "/", false) + "X-Big: " + std::string(11 << 20, 'a'),
       "HTTP/1.1 431"},
      {"a body announced as huge, without the token",
       Head("POST", "/api/run", false) + "Content-Length: 99999999999\r\n\r\n" +
           std::string(1 << 20, '{'),
       "HTTP/1.1 401"},
      {"a check number past an int's range", Post("/api/run", R"({"check":4294968397})"),
       "HTTP/1.1 404"},
      {"a negative check number", Post("/api/run", R"({"check":-1101})"), "HTTP/1.1 404"},
  };
  const std::size_t Before = ResidentBytes();
  for (const auto& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    const std::string Answer = Exchange(Port, Row.Bytes);
    EXPECT_EQ(Answer.substr(0, 12), Row.Status) << Answer.substr(0, 200);
    EXPECT_TRUE(Alive()) << "the station answers the page afterwards";
    EXPECT_LT(ResidentBytes(), Before + (64U << 20)) << "what it read was bounded";
  }
  EXPECT_TRUE(Page("p")->State()["run"].is_null()) << "no refused request started a run";
}

// While 64 connections dribble a head that never ends and more event streams
// are asked for than the station serves, the driving page's inputs reach the
// check at once; the dribbling connections are closed after their head time.
TEST_F(StationAbuse, SlowConnectionsAndManyStreamsDoNotHoldUpThePagesInputs) {
  Start();
  auto Engineer = Page("engineer");
  Engineer->Open();
  ASSERT_FALSE(
      Engineer->WaitForStation([](const json& S) { return S["driver"] == true; }).is_null());

  std::vector<std::unique_ptr<THeldConnection>> Slow;
  for (int I = 0; I < 64; ++I) {
    Slow.push_back(std::make_unique<THeldConnection>(Port, Head("GET", "/api/state", false)));
  }
  std::atomic<bool> Dribbling = true;
  std::jthread Dribble([&] {
    for (int Line = 0; Dribbling; ++Line) {
      for (auto& C : Slow) {
        C->Send("X-Slow-" + std::to_string(Line) + ": 1\r\n");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  });
  const server::TDoorLimits Limits;
  std::vector<std::unique_ptr<THeldConnection>> Streams;
  for (std::size_t I = 0; I < Limits.MaxStreams + 8; ++I) {
    Streams.push_back(std::make_unique<THeldConnection>(
        Port, Head("GET", "/api/events?page=crowd" + std::to_string(I), true) + "\r\n"));
  }
  std::size_t Refused = 0;
  for (auto& S : Streams) {
    Refused += S->FirstBytes().rfind("HTTP/1.1 503", 0) == 0;
  }
  EXPECT_GE(Refused, 8U) << "streams beyond the budget are refused at once";

  ASSERT_EQ(Engineer->Post("/api/run", {{"check", CoverHeaterCheck}}).Status, 202);
  ASSERT_FALSE(
      Engineer->WaitForStation([](const json& S) { return S["prompt"].is_object(); }).is_null());
  for (const std::string Input : {"6", "5", "end"}) {
    const auto Sent = TClock::now();
    ASSERT_EQ(Engineer->Input(Input).Status, 200);
    ASSERT_TRUE(
        Input == "end"
            ? !Engineer->WaitForStation([](const json& S) { return StationAsks(S, "judgement"); })
                   .is_null()
            : Engineer->WaitForRecord("answer", "token", Input));
    // Far more than the engineer would wait; the old server took over 20 s here.
    EXPECT_LT(TClock::now() - Sent, std::chrono::seconds(5)) << Input;
  }
  Dribbling = false;
  Dribble.join();
  EXPECT_EQ(Slow.front()->FirstBytes(), "") << "a head that never ends is cut off";
  EXPECT_TRUE(Alive());
}

// The page closes while its check waits for an input: the station notices at
// once, not at the stream's next ping, and the grace time ends the check.
TEST_F(StationAbuse, APageThatDiesWhileItsCheckWaitsIsMissedFromThatMoment) {
  Start(std::chrono::milliseconds(300));
  auto Engineer = Page("engineer");
  Engineer->Open();
  ASSERT_EQ(Engineer->Post("/api/run", {{"check", CoverHeaterCheck}}).Status, 202);
  ASSERT_FALSE(
      Engineer->WaitForStation([](const json& S) { return S["prompt"].is_object(); }).is_null());
  const auto Died = TClock::now();
  Engineer->Close();
  const json Over = WhenOver(*Engineer);
  EXPECT_LT(TClock::now() - Died, server::PingInterval / 2);
  EXPECT_EQ(Over["run"]["reason"], server::AbsentReason);
}

}  // namespace
}  // namespace solvane::test
