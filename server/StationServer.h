#pragma once

// The station's HTTP side: the access guard before every route, the page and
// its assets, the JSON API and the event stream, all answered from the station
// of the instrument the request names (one server and one token for all).

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "server/AccessGuard.h"
#include "server/FrontDoor.h"
#include "server/HistoryPage.h"
#include "server/SerialWorker.h"
#include "server/Station.h"
#include "server/StationSet.h"

namespace solvane::server {

// How often an idle event stream gets a comment, so proxies and the page see it live.
inline constexpr std::chrono::seconds PingInterval{10};
// How often a waiting event stream looks whether its page is still there.
inline constexpr std::chrono::milliseconds PageCheckInterval{200};

// The guard before every route: a request it refuses is answered here, and
// its connection closes (its body, if any, is never read).
httplib::Server::HandlerResponse GuardRequest(const TAccessPolicy& Policy,
                                              const httplib::Request& Request,
                                              httplib::Response& Response);

// A request's JSON body, read whatever its framing up to MaxBodyBytes and
// nesting MaxJsonDepth; otherwise none, and Response holds the refusal.
std::optional<TJson> ReadJsonBody(const httplib::ContentReader& Reader,
                                  httplib::Response& Response);

class TStationServer {
 public:
  TStationServer(TStationSet Stations, std::string Token, const TDoorLimits& Limits = {});
  // A station of one instrument.
  TStationServer(TStation& Station, std::string Token, const TDoorLimits& Limits = {});
  TStationServer(const TStationServer&) = delete;
  TStationServer& operator=(const TStationServer&) = delete;

  // Binds Address at Port (0: a free one); returns the port. Throws when it cannot.
  int Bind(const std::string& Address, int Port);
  // Answers requests until Stop.
  void Listen();
  // Ends every event stream and stops listening; any thread may call it, also
  // before Listen has begun (it then waits until it has, or has ended).
  void Stop();
  // The address a browser opens, with the token in it.
  std::string Address() const;

 private:
  void Routes();
  void ApiRoutes();
  void FileRoutes();
  // /history/SERIAL and /fleet.
  void HistoryRoute();
  static void SendPage(httplib::Response& Res, const THistoryAnswer& Answer);
  THistoryAnswer ReadHistory(std::function<THistoryAnswer()> Read);
  void EventRoute();
  // The station of the instrument Req names; none, and a 404 in Res, for an unknown name.
  TStation* StationOf(const httplib::Request& Req, httplib::Response& Res) const;

  TStationSet FStations;
  TAccessPolicy FPolicy;
  // Reads the history pages, off the request threads (HistoryPage.h); it
  // outlives the server, whose requests may wait for it.
  TSerialWorker FHistoryReads{MaxHistoryReads, TSerialWorker::TAtEnd::DropQueued};
  THttpServer FServer;
  std::atomic<bool> FListenEnded{false};
};

}  // namespace solvane::server
