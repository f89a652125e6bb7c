#include "server/StationServer.h"

#include <charconv>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "engine/Answers.h"
#include "server/ContentPolicy.h"
#include "server/HistoryPage.h"
#include "web/StationAssets.h"

namespace solvane::server {

namespace {

using httplib::Request;
using httplib::Response;

constexpr std::size_t MaxPageIdLength = 64;

std::optional<std::string> Header(const Request& R, const char* Name) {
  return R.has_header(Name) ? std::optional<std::string>(R.get_header_value(Name)) : std::nullopt;
}

std::optional<std::string> Param(const Request& R, const char* Name) {
  return R.has_param(Name) ? std::optional<std::string>(R.get_param_value(Name)) : std::nullopt;
}

// The page's id, when it is one a page makes: letters, digits, '-' and '_'.
TPageId PageOf(const Request& R) {
  auto Id = Header(R, PageHeader);
  if (!Id) {
    Id = Param(R, "page");
  }
  if (!Id || Id->empty() || Id->size() > MaxPageIdLength ||
      Id->find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") !=
          std::string::npos) {
    return std::nullopt;
  }
  return Id;
}

void Send(Response& Res, const TReply& Reply) {
  Res.status = Reply.Status;
  Res.set_content(Reply.Body.dump(), "application/json");
}

// A refused request's body may not have been read: nothing more is taken from its connection.
void SendAndClose(Response& Res, const TReply& Reply) {
  Send(Res, Reply);
  Res.set_header("Connection", "close");
}

std::optional<std::uint64_t> LastEventId(const Request& Req) {
  const auto Text = Header(Req, "Last-Event-ID");
  std::uint64_t Id = 0;
  if (!Text || Text->empty()) {
    return std::nullopt;
  }
  const auto [End, Error] = std::from_chars(Text->data(), Text->data() + Text->size(), Id);
  if (Error != std::errc() || End != Text->data() + Text->size()) {
    return std::nullopt;
  }
  return Id;
}

// Where the link with the token leads: its own path, when that is a plain one.
std::string SafeRedirect(const std::string& Path) {
  const bool Plain = !Path.empty() && Path.front() == '/' && Path.rfind("//", 0) != 0 &&
                     Path.find_first_not_of(
                         "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-") ==
                         std::string::npos;
  return Plain ? Path : "/";
}

// A route that matches Path and nothing else (httplib's routes are patterns).
std::string RegexLiteral(std::string_view Path) {
  std::string Pattern;
  for (const char C : Path) {
    if (std::string_view("\\^$.|?*+()[]{}").find(C) != std::string_view::npos) {
      Pattern += '\\';
    }
    Pattern += C;
  }
  return Pattern;
}

TAccessRequest AccessOf(const Request& Req) {
  TAccessRequest A;
  A.Method = Req.method;
  A.Host = Header(Req, "Host");
  A.Origin = Header(Req, "Origin");
  A.Cookie = Header(Req, "Cookie");
  A.TokenHeader = Header(Req, TokenHeader);
  A.QueryToken = Param(Req, "token");
  A.ContentType = Header(Req, "Content-Type");
  for (const char* Name :
       {"Host", "Origin", "Cookie", TokenHeader, "Content-Type", "Content-Length"}) {
    if (Req.get_header_value_count(Name) > 1 && A.Repeated.empty()) {
      A.Repeated = Name;
    }
  }
  const std::string Length = Req.get_header_value("Content-Length");
  std::size_t Bytes = 0;
  const auto [End, Error] = std::from_chars(Length.data(), Length.data() + Length.size(), Bytes);
  // A length that is no number is too large to take.
  A.BodyBytes = Length.empty() ? 0
                               : (Error == std::errc() && End == Length.data() + Length.size()
                                      ? Bytes
                                      : MaxBodyBytes + 1);
  return A;
}

}  // namespace

httplib::Server::HandlerResponse GuardRequest(const TAccessPolicy& Policy, const Request& Req,
                                              Response& Res) {
  const TAccessDecision Decision = CheckAccess(AccessOf(Req), Policy);
  if (Decision.Access == TAccess::Allow) {
    return httplib::Server::HandlerResponse::Unhandled;
  }
  Res.status = StatusOf(Decision.Access);
  if (Decision.Access == TAccess::SetCookie) {
    Res.set_header("Set-Cookie", TokenCookieHeader(Policy.Token, Policy.Port));
    Res.set_header("Location", SafeRedirect(Req.path));
    Res.set_header("Cache-Control", "no-store");
    return httplib::Server::HandlerResponse::Handled;
  }
  if (Decision.Access == TAccess::NoToken) {
    Res.set_content(Decision.Text + "\n", "text/plain; charset=utf-8");
  } else {
    Send(Res, ErrorReply(Res.status, Decision.Text));
  }
  Res.set_header("Connection", "close");
  return httplib::Server::HandlerResponse::Handled;
}

std::optional<TJson> ReadJsonBody(const httplib::ContentReader& Reader, Response& Res) {
  std::string Text;
  bool TooLarge = false;
  const bool Whole = Reader([&](const char* Data, std::size_t Size) {
    TooLarge = Size > MaxBodyBytes - Text.size();
    if (!TooLarge) {
      Text.append(Data, Size);
    }
    return !TooLarge;
  });
  if (TooLarge || !Whole) {
    SendAndClose(Res, TooLarge ? ErrorReply(413, TooLargeText)
                               : ErrorReply(400, "the request's body did not come whole"));
    return std::nullopt;
  }
  if (!NestsWithin(Text, MaxJsonDepth)) {
    SendAndClose(Res, ErrorReply(400, "the request's body nests deeper than " +
                                          std::to_string(MaxJsonDepth) + " levels"));
    return std::nullopt;
  }
  TJson Parsed = TJson::parse(Text, nullptr, /*allow_exceptions=*/false);
  if (Parsed.is_discarded()) {
    Send(Res, ErrorReply(400, "the request's body is no JSON"));
    return std::nullopt;
  }
  return Parsed;
}

TStationServer::TStationServer(TStation& Station, std::string Token, const TDoorLimits& Limits)
    : TStationServer(TStationSet({{"instrument", "", &Station}}), std::move(Token), Limits) {}

TStationServer::TStationServer(TStationSet Stations, std::string Token, const TDoorLimits& Limits)
    : FStations(std::move(Stations)), FServer(Limits) {
  FPolicy.Token = std::move(Token);
  FServer.set_payload_max_length(MaxBodyBytes);
  // The page needs nothing from elsewhere: no other origin, no inline script or
  // style, no framing by another site.
  FServer.set_default_headers({{"Content-Security-Policy", PagePolicy},
                               {"X-Content-Type-Options", "nosniff"},
                               {"Referrer-Policy", "no-referrer"}});
  FServer.set_pre_routing_handler(
      [this](const Request& Req, Response& Res) { return GuardRequest(FPolicy, Req, Res); });
  FServer.set_error_handler([](const Request&, Response& Res) {
    if (Res.body.empty()) {
      const char* Text = Res.status == 404 ? "there is no such page or request at this station"
                                           : "the station cannot take this request";
      Send(Res, ErrorReply(Res.status, Text));
    }
  });
  FServer.set_exception_handler([](const Request&, Response& Res, std::exception_ptr) {
    Send(Res, ErrorReply(500, "the station could not answer this request"));
  });
  Routes();
}

int TStationServer::Bind(const std::string& Address, int Port) {
  const int Bound = Port == 0 ? FServer.bind_to_any_port(Address)
                              : (FServer.bind_to_port(Address, Port) ? Port : -1);
  if (Bound <= 0) {
    throw std::runtime_error("cannot listen on " + Address + " port " + std::to_string(Port));
  }
  FPolicy.ListenHost = Address;
  FPolicy.Port = Bound;
  return Bound;
}

void TStationServer::Listen() {
  FServer.listen_after_bind();
  FListenEnded = true;
}

// The server forgets a stop that comes before it listens: a signal right after
// the station printed its address would leave it listening for good.
void TStationServer::Stop() {
  for (const auto& S : FStations.All()) {
    S.Station->Hub().Close();
  }
  while (!FServer.is_running() && !FListenEnded) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  FServer.StopAll();
}

std::string TStationServer::Address() const {
  const bool V6 = FPolicy.ListenHost.find(':') != std::string::npos;
  const std::string Host = V6 ? "[" + FPolicy.ListenHost + "]" : FPolicy.ListenHost;
  return "http://" + Host + ":" + std::to_string(FPolicy.Port) + "/?token=" + FPolicy.Token;
}

TStation* TStationServer::StationOf(const Request& Req, Response& Res) const {
  const auto Name = Param(Req, InstrumentParam);
  TStation* Station = FStations.Find(Name);
  if (Station == nullptr) {
    Send(Res, ErrorReply(404, "there is no instrument named " + engine::Quoted(*Name) +
                                  " at this station"));
  }
  return Station;
}

void TStationServer::Routes() {
  for (const auto& Asset : web::StationAssets()) {
    FServer.Get(RegexLiteral(Asset.Path), [&Asset](const Request&, Response& Res) {
      Res.set_content(Asset.Body.data(), Asset.Body.size(), std::string(Asset.ContentType).c_str());
    });
  }
  ApiRoutes();
  FileRoutes();
  HistoryRoute();
  EventRoute();
}

void TStationServer::HistoryRoute() {
  FServer.Get(RegexLiteral(HistoryPath) + "([^/]+)", [this](const Request& Req, Response& Res) {
    TStation* Station = StationOf(Req, Res);
    if (Station == nullptr) {
      return;
    }
    const std::string Serial = Req.matches[1];
    if (auto Refused = HistoryRefusal(Station->History(), Serial)) {
      return SendPage(Res, *Refused);
    }
    // The last visit kept is read before the store, so the page never misses one.
    const int Kept = Station->LastKept();
    SendPage(Res, ReadHistory([History = Station->History(), Serial, Kept] {
               return HistoryAnswer(History, Serial, Kept);
             }));
  });
  FServer.Get(RegexLiteral(FleetPath), [this](const Request& Req, Response& Res) {
    TStation* Station = StationOf(Req, Res);
    if (Station == nullptr) {
      return;
    }
    const TFleetRequest Asked{Param(Req, "customer"), Param(Req, "site"), Param(Req, "due-within"),
                              Param(Req, "all") == "1", Param(Req, InstrumentParam)};
    if (auto Refused = FleetRefusal(Station->History(), Asked)) {
      return SendPage(Res, *Refused);
    }
    SendPage(Res, ReadHistory([History = Station->History(), Asked] {
               return FleetAnswer(History, Asked);
             }));
  });
}

// A page read from the history (or why not), with its own content policy.
void TStationServer::SendPage(Response& Res, const THistoryAnswer& Answer) {
  Res.status = Answer.Status;
  if (Answer.Status == 503) {
    Res.set_header("Retry-After", std::to_string(HistoryRetryAfter.count()));
  }
  if (!Answer.Policy.empty()) {
    Res.headers.erase("Content-Security-Policy");
    Res.set_header("Content-Security-Policy", Answer.Policy);
    Res.set_header("Cache-Control", "no-store");
  }
  Res.set_content(Answer.Body, Answer.ContentType);
}

// A page Read from the history on the history's worker; busy when it does not
// answer within HistoryReplyWait or too many reads wait for the store already.
THistoryAnswer TStationServer::ReadHistory(std::function<THistoryAnswer()> Read) {
  auto Reading = std::make_shared<std::promise<THistoryAnswer>>();
  auto Answer = Reading->get_future();
  const bool Taken = FHistoryReads.Post([Reading, Read = std::move(Read)] {
    try {
      Reading->set_value(Read());
    } catch (...) {
      Reading->set_exception(std::current_exception());
    }
  });
  if (!Taken) {
    return HistoryBusy(std::to_string(MaxHistoryReads) + " reads of it wait for the store already");
  }
  if (Answer.wait_for(HistoryReplyWait) != std::future_status::ready) {
    return HistoryBusy("it did not answer within " + std::to_string(HistoryReplyWait.count()) +
                       " s");
  }
  return Answer.get();
}

void TStationServer::ApiRoutes() {
  FServer.Get("/api/instruments", [this](const Request& Req, Response& Res) {
    Send(Res, {200, FStations.Instruments(PageOf(Req))});
  });
  FServer.Get("/api/catalogue", [this](const Request& Req, Response& Res) {
    if (TStation* Station = StationOf(Req, Res)) {
      Send(Res, {200, Station->CatalogueJson()});
    }
  });
  FServer.Get("/api/state", [this](const Request& Req, Response& Res) {
    if (TStation* Station = StationOf(Req, Res)) {
      Send(Res, {200, Station->State(PageOf(Req))});
    }
  });
  // The body is read before the instrument is looked up: a refusal never leaves it unread.
  const auto Post = [this](const char* Path,
                           TReply (TStation::*Act)(const TJson&, const TPageId&)) {
    FServer.Post(
        Path, [this, Act](const Request& Req, Response& Res, const httplib::ContentReader& Reader) {
          if (const auto Parsed = ReadJsonBody(Reader, Res)) {
            if (TStation* Station = StationOf(Req, Res)) {
              Send(Res, (Station->*Act)(*Parsed, PageOf(Req)));
            }
          }
        });
  };
  Post("/api/run", &TStation::StartCheck);
  Post("/api/visit", &TStation::StartVisit);
  Post("/api/input", &TStation::Input);
  FServer.Post("/api/drive",
               [this](const Request& Req, Response& Res, const httplib::ContentReader& Reader) {
                 if (ReadJsonBody(Reader, Res)) {
                   if (TStation* Station = StationOf(Req, Res)) {
                     Send(Res, Station->Drive(PageOf(Req)));
                   }
                 }
               });
}

void TStationServer::FileRoutes() {
  // Each instrument's files are looked up in its own folder only, by names the
  // station checks: no address reaches another instrument's folder.
  FServer.Get(R"(/files/([^/]+)/([^/]+))", [this](const Request& Req, Response& Res) {
    TStation* Station = StationOf(Req, Res);
    if (Station == nullptr) {
      return;
    }
    const auto File = Station->File(Req.matches[1], Req.matches[2]);
    std::ifstream In(File ? *File : std::filesystem::path(), std::ios::binary);
    if (!File || !In) {
      Send(Res, ErrorReply(404, "no such record or report of this station's runs"));
      return;
    }
    std::ostringstream Text;
    Text << In.rdbuf();
    const bool Html = File->extension() == ".html";
    const bool Json = File->extension() == ".json";
    if (Html) {  // a report: its own inline style and script run, nothing else
      Res.headers.erase("Content-Security-Policy");
      Res.set_header("Content-Security-Policy", ReportPolicy(Text.str()));
    }
    Res.set_content(Text.str(), Html   ? "text/html; charset=utf-8"
                                : Json ? "application/json"
                                       : "text/plain; charset=utf-8");
  });
}

namespace {

// One page's event stream: where it stands in the hub, and the page it is.
struct TEventStream {
  TStation& Station;
  TPageId Page;
  TStreamCursor Cursor;
  bool Started = false;
};

bool WriteText(httplib::DataSink& Sink, const std::string& Text) {
  return Sink.write(Text.data(), Text.size());
}

// What the page has not seen yet: the station object when it changed, then
// the record's lines.
bool WritePending(TEventStream& S, httplib::DataSink& Sink) {
  TEventHub& Hub = S.Station.Hub();
  const std::uint64_t Version = Hub.StationVersion();
  if (Version != S.Cursor.StationVersion) {
    S.Cursor.StationVersion = Version;
    if (!WriteText(Sink, "event: station\ndata: " + S.Station.State(S.Page).dump() + "\n\n")) {
      return false;
    }
  }
  for (auto Lines = Hub.After(S.Cursor); !Lines.empty(); Lines = Hub.After(S.Cursor)) {
    std::string Text;
    for (const auto& Line : Lines) {
      Text += "id: " + std::to_string(Line.Id) + "\nevent: record\ndata: " + Line.Data + "\n\n";
    }
    S.Cursor.LastId = Lines.back().Id;
    if (!WriteText(Sink, Text)) {
      return false;
    }
  }
  return true;
}

// Waits for something to send, looking at short intervals whether the page
// is still there: a page that went away is noticed at once, not at the next ping.
bool StreamEvents(TEventStream& S, httplib::DataSink& Sink) {
  TEventHub& Hub = S.Station.Hub();
  if (std::exchange(S.Started, true)) {
    const auto PingAt = std::chrono::steady_clock::now() + PingInterval;
    while (!Hub.Wait(S.Cursor, PageCheckInterval)) {
      if (Hub.Closed()) {
        Sink.done();
        return true;
      }
      if (!Sink.is_writable()) {
        return false;
      }
      if (std::chrono::steady_clock::now() >= PingAt) {
        return WriteText(Sink, ": ping\n\n");
      }
    }
  }
  return WritePending(S, Sink);
}

}  // namespace

void TStationServer::EventRoute() {
  FServer.Get("/api/events", [this](const Request& Req, Response& Res) {
    TStation* Station = StationOf(Req, Res);
    if (Station == nullptr) {
      return;
    }
    auto Stream = std::make_shared<TEventStream>(
        TEventStream{*Station, PageOf(Req), Station->Hub().Start(LastEventId(Req))});
    Stream->Cursor.Records = Param(Req, "only") != std::optional<std::string>("station");
    if (Stream->Page) {
      Station->Keeper().Opened(*Stream->Page);
    }
    Res.set_header("Cache-Control", "no-store");
    Res.set_chunked_content_provider(
        "text/event-stream",
        [Stream](std::size_t, httplib::DataSink& Sink) { return StreamEvents(*Stream, Sink); },
        [Stream](bool) {
          if (Stream->Page) {
            Stream->Station.Keeper().Closed(*Stream->Page);
          }
        });
  });
}

}  // namespace solvane::server
