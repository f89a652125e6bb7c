#include "StationClient.h"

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

TStationPage::TStationPage(int Port, std::string Token, std::string Id)
    : FPort(Port), FToken(std::move(Token)), FId(std::move(Id)) {}

TStationPage::~TStationPage() {
  Close();
}

httplib::Headers TStationPage::Headers() const {
  return {{"Cookie", "solvane_token=" + FToken},
          {"Origin", "http://127.0.0.1:" + std::to_string(FPort)},
          {"X-Solvane-Page", FId}};
}

TAnswerOf TStationPage::Post(const std::string& Path, const nlohmann::json& Body) {
  httplib::Client Client("127.0.0.1", FPort);
  const auto Result = Client.Post(Path.c_str(), Headers(), Body.dump(), "application/json");
  if (!Result) {
    return {};
  }
  return {Result->status, nlohmann::json::parse(Result->body, nullptr, false)};
}

nlohmann::json TStationPage::State() {
  httplib::Client Client("127.0.0.1", FPort);
  const auto Result = Client.Get("/api/state", Headers());
  return Result ? nlohmann::json::parse(Result->body, nullptr, false) : nlohmann::json();
}

void TStationPage::Open(bool Resume) {
  Close();
  httplib::Headers Headers = this->Headers();
  if (Resume && !LastId().empty()) {
    Headers.emplace("Last-Event-ID", LastId());
  }
  {
    std::lock_guard G(FMutex);
    FEvents.clear();
    FPartial.clear();
  }
  FStreamClient = std::make_unique<httplib::Client>("127.0.0.1", FPort);
  FStreamClient->set_read_timeout(Patience);
  FStream = std::jthread([this, Headers] {
    FStreamClient->Get(("/api/events?page=" + FId).c_str(), Headers,
                       [this](const char* Data, std::size_t Size) {
                         Receive(std::string(Data, Size));
                         return true;
                       });
  });
}

void TStationPage::Close() {
  if (FStreamClient) {
    FStreamClient->stop();
  }
  if (FStream.joinable()) {
    FStream.join();
  }
  FStreamClient.reset();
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
