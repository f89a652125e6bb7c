#pragma once

// A page of the station as a test sees it: its id, its requests (with the
// cookie and Origin a browser sends) and its event stream, read on a thread of
// its own from a plain socket (so that closing it from the test is a shutdown
// of that socket) and kept for the test to wait on.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace solvane::test {

struct TServerEvent {
  std::string Event;  // "station", "record", or "" for a comment
  std::string Id;
  std::string Data;
  nlohmann::json Json() const { return nlohmann::json::parse(Data); }
};

struct TAnswerOf {
  int Status = 0;
  nlohmann::json Body;
};

// What a station object (as a page receives it) says: that it asks the engineer
// a question of Kind ("selection", "judgement", ...); that its run is over; that
// the run's history said what became of the visit, kept or not.
inline bool StationAsks(const nlohmann::json& Station, const std::string& Kind) {
  return Station["prompt"].is_object() && Station["prompt"]["kind"] == Kind;
}
inline bool RunIsOver(const nlohmann::json& Station) {
  return Station["run"].is_object() && Station["run"]["state"] == "over";
}
inline bool HistorySaid(const nlohmann::json& History) {
  return History.is_object() && History["kept"].is_boolean();
}

// Long enough for a slow, shared machine under a sanitizer; only a guard against hangs.
inline constexpr std::chrono::seconds Patience{120};

class TStationPage {
 public:
  // A page of the instrument Instrument names (none: the station's first).
  TStationPage(int Port, std::string Token, std::string Id, std::string Instrument = "");
  ~TStationPage();
  TStationPage(const TStationPage&) = delete;
  TStationPage& operator=(const TStationPage&) = delete;

  TAnswerOf Post(const std::string& Path, const nlohmann::json& Body);
  TAnswerOf Input(const std::string& Input) { return Post("/api/input", {{"input", Input}}); }
  nlohmann::json State();

  // Opens the event stream (again, after Close, with the last id it saw).
  void Open(bool Resume = false);
  void Close();
  // Blocks until Seen holds for the events so far; false after Patience.
  bool WaitFor(const std::function<bool(const std::vector<TServerEvent>&)>& Seen);
  // Waits for the station object that Holds; returns it (null after Patience).
  nlohmann::json WaitForStation(const std::function<bool(const nlohmann::json&)>& Holds);
  // Waits for the record line of Event whose Field is Value.
  bool WaitForRecord(const std::string& Event, const std::string& Field, const std::string& Value);
  std::vector<TServerEvent> Events() const;
  std::string LastId() const;

 private:
  void Receive(const std::string& Chunk);
  httplib::Headers Headers() const;
  // Path with the instrument named, when the page names one.
  std::string For(const std::string& Path) const;

  int FPort;
  std::string FToken;
  std::string FId;
  std::string FInstrument;
  mutable std::mutex FMutex;
  std::condition_variable FArrived;
  std::vector<TServerEvent> FEvents;
  std::string FPartial;
  std::string FLastId;
  void Read(int Socket);
  int FSocket = -1;  // the event stream's connection
  std::jthread FStream;
};

}  // namespace solvane::test
