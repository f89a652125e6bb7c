#pragma once

// Wraps a link and reports every command that passes through it, in order.

#include <functional>
#include <utility>

#include "platform/instrument/Link.h"

namespace solvane {

struct TCommandEvent {
  enum class TKind { Call, Start, Wait };
  TKind Kind = TKind::Call;
  std::string Command;  // empty for Wait
  TLinkArgs Args;
  int TimeOut = 0;  // Call and Wait
  int Id = 0;       // Start and Wait
};

class TRecordingLink final : public IInstrumentLink {
 public:
  using TSink = std::function<void(const TCommandEvent&)>;
  TRecordingLink(IInstrumentLink& Inner, TSink Sink) : FInner(Inner), FSink(std::move(Sink)) {}

  TLinkReply Call(const TLinkRequest& Request) override {
    FSink({TCommandEvent::TKind::Call, Request.Command, Request.Args, Request.TimeOut, 0});
    return FInner.Call(Request);
  }
  // A start the instrument refuses is recorded too, without an id.
  int CallAsync(const TLinkRequest& Request) override {
    int Id = NoId;
    try {
      Id = FInner.CallAsync(Request);
    } catch (...) {
      FSink({TCommandEvent::TKind::Start, Request.Command, Request.Args, 0, NoId});
      throw;
    }
    FSink({TCommandEvent::TKind::Start, Request.Command, Request.Args, 0, Id});
    return Id;
  }
  static constexpr int NoId = 0;  // asynchronous ids count from 1
  TLinkReply WaitForResponse(int Id, int TimeOut, std::stop_token Stop) override {
    FSink({TCommandEvent::TKind::Wait, "", {}, TimeOut, Id});
    return FInner.WaitForResponse(Id, TimeOut, std::move(Stop));
  }

 private:
  IInstrumentLink& FInner;
  TSink FSink;
};

}  // namespace solvane
