#include "StationClient.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server/AccessGuard.h"

namespace solvane::test {

namespace {

// One event of the stream's text form: "field: value" lines.
TServerEvent ParseEvent(const std::string& Block) {
  TServerEvent E;
  std::size_t At = 0;
  while (At < Block.size()) {
    const std::size_t End = std::min(Block.find('\n', At), Block.size());
    const std::string Line = Block.substr(At, End - At);
    const auto Field = [&](const char* Name) {
      const std::string Prefix = std::string(Name) + ": ";
      return Line.rfind(Prefix, 0) == 0 ? std::optional(Line.substr(Prefix.size())) : std::nullopt;
    };
    if (const auto V = Field("event")) {
      E.Event = *V;
    } else if (const auto I = Field("id")) {
      E.Id = *I;
    } else if (const auto D = Field("data")) {
      E.Data += *D;
    }
    At = End + 1;
  }
  return E;
}

}  // namespace

TStationPage::TStationPage(int Port, std::string Token, std::string Id, std::string Instrument)
    : FPort(Port),
      FToken(std::move(Token)),
      FId(std::move(Id)),
      FInstrument(std::move(Instrument)) {}

std::string TStationPage::For(const std::string& Path) const {
  if (FInstrument.empty()) {
    return Path;
  }
  return Path + (Path.find('?') == std::string::npos ? "?" : "&") + "instrument=" + FInstrument;
}

TStationPage::~TStationPage() {
  Close();
}

httplib::Headers TStationPage::Headers() const {
  return {{"Cookie", server::TokenCookie(FPort) + "=" + FToken},
          {"Origin", "http://127.0.0.1:" + std::to_string(FPort)},
          {"X-Solvane-Page", FId}};
}

TAnswerOf TStationPage::Post(const std::string& Path, const nlohmann::json& Body) {
  httplib::Client Client("127.0.0.1", FPort);
  const auto Result = Client.Post(For(Path).c_str(), Headers(), Body.dump(), "application/json");
  if (!Result) {
    return {};
  }
  return {Result->status, nlohmann::json::parse(Result->body, nullptr, false)};
}

nlohmann::json TStationPage::State() {
  httplib::Client Client("127.0.0.1", FPort);
  const auto Result = Client.Get(For("/api/state").c_str(), Headers());
  return Result ? nlohmann::json::parse(Result->body, nullptr, false) : nlohmann::json();
}

void TStationPage::Open(bool Resume) {
  Close();
  std::string Request = "GET " + For("/api/events?page=" + FId) +
                        " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(FPort) + "\r\n";
  for (const auto& [Name, Value] : Headers()) {
    Request += Name + ": " + Value + "\r\n";
  }
  if (Resume && !LastId().empty()) {
    Request += "Last-Event-ID: " + LastId() + "\r\n";
  }
  Request += "\r\n";
  {
    std::lock_guard G(FMutex);
    FEvents.clear();
    FPartial.clear();
  }
  FSocket = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(static_cast<std::uint16_t>(FPort));
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (FSocket < 0 ||
      connect(FSocket, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) ||
      send(FSocket, Request.data(), Request.size(), MSG_NOSIGNAL) < 0) {
    return;
  }
  FStream = std::jthread([this, Socket = FSocket] { Read(Socket); });
}

// The response's body, taken out of its chunks, as it comes.
void TStationPage::Read(int Socket) {
  std::string Raw;
  bool Body = false;
  char Buffer[4096];
  for (ssize_t N; (N = recv(Socket, Buffer, sizeof Buffer, 0)) > 0;) {
    Raw.append(Buffer, static_cast<std::size_t>(N));
    if (!Body) {
      const auto End = Raw.find("\r\n\r\n");
      if (End == std::string::npos) {
        continue;
      }
      Raw.erase(0, End + 4);
      Body = true;
    }
    while (true) {  // whole chunks: "<hex size>\r\n<data>\r\n"
      const auto Line = Raw.find("\r\n");
      if (Line == std::string::npos) {
        break;
      }
      const std::size_t Size = std::stoul(Raw.substr(0, Line), nullptr, 16);
      if (Raw.size() < Line + 2 + Size + 2) {
        break;
      }
      Receive(Raw.substr(Line + 2, Size));
      Raw.erase(0, Line + 2 + Size + 2);
    }
  }
}

void TStationPage::Close() {
  if (FSocket >= 0) {
    shutdown(FSocket, SHUT_RDWR);  // ends the reader's recv
  }
  if (FStream.joinable()) {
    FStream.join();
  }
  if (FSocket >= 0) {
    close(FSocket);
    FSocket = -1;
  }
}

void TStationPage::Receive(const std::string& Chunk) {
  {
    std::lock_guard G(FMutex);
    FPartial += Chunk;
    for (auto End = FPartial.find("\n\n"); End != std::string::npos; End = FPartial.find("\n\n")) {
      TServerEvent E = ParseEvent(FPartial.substr(0, End));
      FPartial.erase(0, End + 2);
      if (!E.Id.empty()) {
        FLastId = E.Id;
      }
      FEvents.push_back(std::move(E));
    }
  }
  FArrived.notify_all();
}

bool TStationPage::WaitFor(const std::function<bool(const std::vector<TServerEvent>&)>& Seen) {
  std::unique_lock L(FMutex);
  return FArrived.wait_for(L, Patience, [&] { return Seen(FEvents); });
}

nlohmann::json TStationPage::WaitForStation(
    const std::function<bool(const nlohmann::json&)>& Holds) {
  nlohmann::json Found;
  WaitFor([&](const std::vector<TServerEvent>& Events) {
    for (auto It = Events.rbegin(); It != Events.rend(); ++It) {
      if (It->Event == "station") {
        const auto Station = It->Json();
        if (Holds(Station)) {
          Found = Station;
          return true;
        }
        return false;  // only the latest station object counts
      }
    }
    return false;
  });
  return Found;
}

bool TStationPage::WaitForRecord(const std::string& Event, const std::string& Field,
                                 const std::string& Value) {
  return WaitFor([&](const std::vector<TServerEvent>& Events) {
    for (const auto& E : Events) {
      if (E.Event != "record") {
        continue;
      }
      const auto Line = E.Json();
      if (Line.value("event", "") == Event && Line.contains(Field) && Line[Field] == Value) {
        return true;
      }
    }
    return false;
  });
}

std::vector<TServerEvent> TStationPage::Events() const {
  std::lock_guard G(FMutex);
  return FEvents;
}

std::string TStationPage::LastId() const {
  std::lock_guard G(FMutex);
  return FLastId;
}

}  // namespace solvane::test
