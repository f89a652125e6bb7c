#pragma once

// The station in process, on a free port, for the tests that drive it as its
// pages do and those that attack it; and a raw exchange of bytes with it.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>

#include "StationClient.h"
#include "engine/Catalogue.h"
#include "engine/ModuleLoader.h"
#include "server/Station.h"
#include "server/StationServer.h"

namespace solvane::test {

namespace fs = std::filesystem;
using nlohmann::json;
using server::TStation;
using server::TStationServer;

inline const fs::path SourceDir = SOLVANE_SOURCE_DIR;

// The check the station tests drive by hand: it asks the engineer and waits.
inline const std::string CoverHeaterCheck = "Checkcoverheater.TCheckCoverHeater";

class StationServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // As `solvane serve`'s signal guard does: a page that went away is no signal.
    std::signal(SIGPIPE, SIG_IGN);
    Module = engine::TLoadedModule::Load(SOLVANE_MODULE_FILE);
    Catalogue = engine::TCatalogue::LoadFile(SourceDir / "data/catalogue.json");
  }
  static void TearDownTestSuite() {
    Catalogue.reset();
    Module.reset();
  }

  void Start(std::chrono::milliseconds Grace = std::chrono::seconds(30),
             std::optional<fs::path> Scenario = std::nullopt,
             const server::TDoorLimits& Limits = {}) {
    FreshOut();
    Station = std::make_unique<TStation>(*Module, *Catalogue,
                                         StationOptions(Out, Grace, std::move(Scenario)));
    Token = server::NewToken();
    Listen(std::make_unique<TStationServer>(*Station, Token, Limits));
  }

  // A folder of the test's own for the station's records, empty.
  void FreshOut() {
    Out = fs::temp_directory_path() /
          ("solvane-station-test-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Out);
  }

  // A station on the simulator in virtual time, its records in Folder.
  server::TStationOptions StationOptions(const fs::path& Folder, std::chrono::milliseconds Grace,
                                         std::optional<fs::path> Scenario = std::nullopt) const {
    engine::TBenchOptions Bench;
    Bench.DataDir = SourceDir / "data";
    Bench.TimeScale = engine::TTimeScale::Parse("max");
    Bench.ScenarioFile = std::move(Scenario);
    server::TStationOptions Options{Bench, Folder, Grace};
    if (HistoryFile || HistoryStore) {
      Options.History = history::THistoryOptions{};
      Options.History->Location = HistoryStore ? *HistoryStore : (Out / *HistoryFile).string();
    }
    return Options;
  }

  void Listen(std::unique_ptr<TStationServer> Listening) {
    Server = std::move(Listening);
    Port = Server->Bind("127.0.0.1", 0);
    Serving = std::jthread([this] { Server->Listen(); });
  }

  void TearDown() override {
    if (Server) {
      Server->Stop();
      Serving.join();
    }
    Server.reset();
    Station.reset();
    fs::remove_all(Out);
  }

  std::unique_ptr<TStationPage> Page(const std::string& Id) {
    return std::make_unique<TStationPage>(Port, Token, Id);
  }

  // The station as Page sees it once the run is over, woken by the station's
  // own changes only (the page's stream may be gone); as it stands when the
  // patience ran out first.
  json WhenOver(TStationPage& Page) {
    json Now;
    server::TStreamCursor Cursor;
    Cursor.LastId = std::numeric_limits<std::uint64_t>::max();
    do {
      Cursor.StationVersion = Station->Hub().StationVersion();
      Now = Page.State();
    } while (!RunIsOver(Now) && Station->Hub().Wait(Cursor, Patience));
    return Now;
  }

  // A request with nothing but what the test gives.
  httplib::Result Raw(const std::string& Method, const std::string& Path,
                      const httplib::Headers& Headers, const std::string& Body = "") {
    httplib::Client Client("127.0.0.1", Port);
    if (Method == "POST") {
      return Client.Post(Path.c_str(), Headers, Body, "application/json");
    }
    return Client.Get(Path.c_str(), Headers);
  }

  // The record's lines as the file has them.
  std::vector<std::string> RecordText(const std::string& Address) {
    std::vector<std::string> Lines;
    std::ifstream In(Out / Address.substr(std::string("/files/").size()));
    for (std::string Line; std::getline(In, Line);) {
      Lines.push_back(Line);
    }
    return Lines;
  }

  std::vector<json> RecordFile(const std::string& Address) {
    std::vector<json> Lines;
    for (const auto& Line : RecordText(Address)) {
      Lines.push_back(json::parse(Line));
    }
    return Lines;
  }

  static inline std::unique_ptr<engine::TLoadedModule> Module;  // for the whole suite
  static inline std::optional<engine::TCatalogue> Catalogue;
  fs::path Out;
  // The station's service history, under Out; none: it keeps no visit.
  std::optional<fs::path> HistoryFile;
  // Else a store named by its location (a PostgreSQL database).
  std::optional<std::string> HistoryStore;
  std::unique_ptr<TStation> Station;
  std::unique_ptr<TStationServer> Server;
  std::jthread Serving;
  std::string Token;
  int Port = 0;
};

// Sends Bytes on a connection of its own, closes its side (so a request that
// is cut short ends there) and returns what came back: the server may also
// just close the connection, as it does for a client that closed its side.
inline std::string Exchange(int Port, const std::string& Bytes) {
  const int Socket = socket(AF_INET, SOCK_STREAM, 0);
  if (Socket < 0) {
    return "";
  }
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(static_cast<std::uint16_t>(Port));
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string Answer;
  if (connect(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0) {
    [[maybe_unused]] const auto Sent = send(Socket, Bytes.data(), Bytes.size(), MSG_NOSIGNAL);
    shutdown(Socket, SHUT_WR);
    pollfd Wait{Socket, POLLIN, 0};
    char Buffer[4096];
    while (poll(&Wait, 1, static_cast<int>(Patience.count() * 1000)) > 0) {
      const auto N = recv(Socket, Buffer, sizeof Buffer, 0);
      if (N <= 0) {
        break;
      }
      Answer.append(Buffer, static_cast<std::size_t>(N));
    }
  }
  close(Socket);
  return Answer;
}

}  // namespace solvane::test
