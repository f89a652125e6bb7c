// Feeds arbitrary bytes to the station's request handling as one connection
// would send them: the head limits of the front door, httplib's reading of the
// request, the access guard (Host, Origin, cookies, token) and the JSON routes'
// bodies, chunked or not, up to the visit plan a page sends. Each request is
// answered or refused; nothing else happens.

#include <algorithm>
#include <string_view>

#include "server/RequestLimits.h"
#include "server/Station.h"
#include "server/StationServer.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

using namespace solvane::server;

// One connection's bytes; what the server writes back is dropped.
class TBytesStream final : public httplib::Stream {
 public:
  explicit TBytesStream(std::string_view In) : FIn(In) {}
  bool is_readable() const override { return FAt < FIn.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* Data, size_t Size) override {
    const std::size_t N = std::min(Size, FIn.size() - FAt);
    std::copy_n(FIn.data() + FAt, N, Data);
    FAt += N;
    return static_cast<ssize_t>(N);
  }
  ssize_t write(const char*, size_t Size) override { return static_cast<ssize_t>(Size); }
  void get_remote_ip_and_port(std::string& Ip, int& Port) const override {
    Ip = "127.0.0.1";
    Port = 40000;
  }
  void get_local_ip_and_port(std::string& Ip, int& Port) const override {
    Ip = "127.0.0.1";
    Port = 8123;
  }
  socket_t socket() const override { return -1; }
  std::size_t Taken() const { return FAt; }

 private:
  std::string_view FIn;
  std::size_t FAt = 0;
};

// The station's guard and JSON routes, on the fuzzer's own server: the token is
// 64 'a's on port 8123 (tests/fuzz/corpus/station_request has requests with it).
class TFuzzStation {
 public:
  TFuzzStation() {
    FServer.set_payload_max_length(MaxBodyBytes);
    FServer.set_pre_routing_handler([this](const httplib::Request& Req, httplib::Response& Res) {
      return GuardRequest(FPolicy, Req, Res);
    });
    FServer.Post("/api/visit", [](const httplib::Request&, httplib::Response& Res,
                                  const httplib::ContentReader& Reader) {
      const auto Body = ReadJsonBody(Reader, Res);
      if (Body && Body->is_object() && Body->contains("plan") && (*Body)["plan"].is_object()) {
        try {
          PlanFromPage((*Body)["plan"]);
        } catch (const std::exception&) {
          Res.status = 400;
        }
      }
    });
    FServer.Post("/api/run", [](const httplib::Request&, httplib::Response& Res,
                                const httplib::ContentReader& Reader) {
      const auto Body = ReadJsonBody(Reader, Res);
      if (Body && Body->is_object() && Body->contains("check")) {
        Res.status = CheckNumber((*Body)["check"]) ? 202 : 404;
      }
    });
    FServer.Get("/api/state", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_content("{}", "application/json");
    });
  }
  // Answers the requests of one connection as the front door hands them over.
  void Connection(std::string_view Bytes) {
    for (int Request = 0; Request < 8; ++Request) {
      if (ScanHead(Bytes, FLimits).State != THeadState::Complete) {
        return;
      }
      TBytesStream Stream(Bytes);
      bool Closed = false;
      if (!FServer.Answer(Stream, Closed) || Closed || Stream.Taken() == 0) {
        return;
      }
      Bytes.remove_prefix(Stream.Taken());
    }
  }

 private:
  const TDoorLimits FLimits;
  const TAccessPolicy FPolicy{std::string(64, 'a'), "127.0.0.1", 8123};
  THttpServer FServer{FLimits};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static TFuzzStation Station;
  Station.Connection(solvane::fuzz::Text(Data, Size));
  return 0;
}
