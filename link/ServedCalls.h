#pragma once

// The calls an asynchronous gRPC server has under way, each from the moment it
// asks the library for a call until the library is done with it.
//
// A call's own tag stands for the steps of the call; a second tag says when the
// call is over, answered or cancelled. The call is freed once both have come.
// A cancelled call (its client gone, its deadline passed) is stopped: whatever
// runs for it sees its stop token requested, as it does when the server stops
// them all on shutting down.
//
//   const TUnaryCall<Req, Reply>::TKind Kind{Ask, Answer};
//   TUnaryCall<Req, Reply>::Await(Calls, Kind);  // answers every such call

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <utility>

#include "link/ServingThreads.h"

namespace solvane {

class TServedCalls;

class TServedCall : public IQueueEvent {
 public:
  explicit TServedCall(TServedCalls& Calls) : FCalls(Calls), FDoneTag(*this) {
    FContext.AsyncNotifyWhenDone(&FDoneTag);
  }
  // Stops what runs for this call.
  void Stop() { FStop.request_stop(); }

 protected:
  // The call is over: answered, or cancelled (then it has been stopped).
  virtual void Over() {}
  // The library gave it a client's call: the call has steps to end before the
  // server's queue may close.
  void Begun();
  // Its last step is done; the call is freed once the word that it is over came too.
  void LastStepDone() { Ended(); }

  TServedCalls& FCalls;
  grpc::ServerContext FContext;
  std::stop_source FStop;

 private:
  class TDoneTag final : public IQueueEvent {
   public:
    explicit TDoneTag(TServedCall& Call) : FCall(Call) {}
    void Proceed(bool) override {
      if (FCall.FContext.IsCancelled()) {
        FCall.Stop();
      }
      FCall.Over();
      FCall.Ended();
    }

   private:
    TServedCall& FCall;
  };
  void Ended();

  friend class TServedCalls;
  TDoneTag FDoneTag;
  std::atomic<int> FEndings{2};
  bool FBegun = false;
};

class TServedCalls {
 public:
  // A call kept until it ends; stopped at once when all are.
  template <class TCall, class... TArgs>
  TCall& Add(TArgs&&... Args) {
    auto Call = std::make_unique<TCall>(*this, std::forward<TArgs>(Args)...);
    TCall& Added = *Call;
    std::lock_guard G(FMutex);
    if (FStopping) {
      Added.Stop();
    }
    FCalls.emplace(&Added, std::move(Call));
    return Added;
  }
  // Frees an ended call.
  void Drop(const TServedCall& Call);
  // Stops every call under way and every call added from now on.
  void StopAll();
  // Waits until every call begun has ended: then no call starts a step any
  // more, and the queue may close.
  void AwaitBegunEnded();

 private:
  friend class TServedCall;
  std::mutex FMutex;
  std::condition_variable FEnded;
  std::map<const TServedCall*, std::unique_ptr<TServedCall>> FCalls;
  std::size_t FBegun = 0;
  bool FStopping = false;
};

// One call with one request and one reply, answered by the thread that takes it.
template <class TRequest, class TReply>
class TUnaryCall final : public TServedCall {
 public:
  using TWriter = grpc::ServerAsyncResponseWriter<TReply>;
  struct TKind {
    // Asks the library for the next call of the kind, to end on Tag.
    std::function<void(grpc::ServerContext&, TRequest&, TWriter&, IQueueEvent& Tag)> Ask;
    std::function<grpc::Status(grpc::ServerContext&, const TRequest&, TReply&, std::stop_token)>
        Answer;
  };

  TUnaryCall(TServedCalls& Calls, const TKind& Kind)
      : TServedCall(Calls), FKind(Kind), FWriter(&FContext) {}

  // Awaits the next call of Kind; each call awaits the one after it.
  static void Await(TServedCalls& Calls, const TKind& Kind) {
    TUnaryCall& Call = Calls.Add<TUnaryCall>(Kind);
    Kind.Ask(Call.FContext, Call.FRequest, Call.FWriter, Call);
  }

  void Proceed(bool Ok) override {
    if (FAnswered) {
      LastStepDone();  // the reply went, or the call broke
      return;
    }
    if (!Ok) {
      return;  // the queue shuts down: never a call, kept until all calls go
    }
    Begun();
    Await(FCalls, FKind);
    FAnswered = true;
    const grpc::Status Said = FKind.Answer(FContext, FRequest, FReply, FStop.get_token());
    if (Said.ok()) {
      FWriter.Finish(FReply, Said, this);
    } else {
      FWriter.FinishWithError(Said, this);
    }
  }

 private:
  const TKind& FKind;
  TRequest FRequest;
  TReply FReply;
  TWriter FWriter;
  bool FAnswered = false;
};

}  // namespace solvane
