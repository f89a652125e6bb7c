#pragma once

// The observer side of a job: a check reports only through its subject, and the
// host and the tests attach observers to see what it reports.

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/jobs/Variant.h"

namespace solvane {

struct TFrameworkMessage;

// Root of every object the module hands out by class name.
class TObject {
 public:
  virtual ~TObject() = default;
  // The class name under which the object is known, e.g. "TOrbFilters".
  virtual std::string ClassName() const { return "TObject"; }
};

// What a job waits for from the engineer.
enum class TPromptKind { NextStep, YesNo, Selection, NextStepSignal };

const char* PromptKindName(TPromptKind Kind);

class IJobObserver {
 public:
  virtual ~IJobObserver() = default;
  virtual void OnValue(const std::string& /*Name*/, const TVariant& /*Value*/) {}
  virtual void OnInstruction(int /*Id*/, const std::string& /*Text*/) {}
  virtual void OnUserMessage(const std::string& /*Text*/) {}
  virtual void OnTrace(int /*Level*/, const std::string& /*Text*/) {}
  virtual void OnObject(const TObject& /*Object*/) {}
  virtual void OnPrompt(TPromptKind /*Kind*/) {}
  virtual void OnDone(bool /*Passed*/) {}
  virtual void OnJobStateChanged(int /*State*/) {}
  // ExecuteCheck left with a failure instead of a verdict.
  virtual void OnJobFailed(const std::string& /*Message*/) {}
  // The worker thread finished ExecuteCheck, however it ended.
  virtual void OnJobFinished() {}
  // A message of the application framework's message service (MessageService.h).
  virtual void OnFrameworkMessage(const TFrameworkMessage& /*Message*/) {}
};

class TSubject : public TObject {
 public:
  TSubject() = default;
  TSubject(const TSubject&) = delete;
  TSubject& operator=(const TSubject&) = delete;

  std::string ClassName() const override { return "TSubject"; }

  // The first observer attached also receives what the job reported before
  // (while it was being built).
  void Attach(IJobObserver* Observer);
  void Detach(IJobObserver* Observer);

  // Publishes a named value (the property channel).
  void Notify(const std::string& Name, const TVariant& Value);
  void Notify(const std::string& Name, const std::string& Text) { Notify(Name, TVariant(Text)); }
  void Notify(const std::string& Name, const char* Text) {
    Notify(Name, TVariant(std::string(Text)));
  }
  void Notify(const std::string& Name, bool Value) { Notify(Name, TVariant(Value)); }
  void Notify(const std::string& Name, int Value) { Notify(Name, TVariant(std::int64_t{Value})); }
  void Notify(const std::string& Name, std::int64_t Value) { Notify(Name, TVariant(Value)); }
  void Notify(const std::string& Name, double Value) { Notify(Name, TVariant(Value)); }
  // Hands a whole object to the observers.
  void Notify(const TObject& Object);

  // Reports kept for the first observer at most: a constructor that reports
  // more is cut short there.
  static constexpr std::size_t HeldReports = 64;

 protected:
  // Makes Report for each observer; before the first observer is attached, the
  // report is kept for it instead (so it must own what it reports).
  void NotifyOrHold(std::function<void(IJobObserver&)> Report);

  template <class F>
  void ForEachObserver(F&& Call) {
    std::vector<IJobObserver*> Snapshot;
    {
      std::lock_guard G(FObserversMutex);
      Snapshot = FObservers;
    }
    for (IJobObserver* O : Snapshot) {
      Call(*O);
    }
  }

 private:
  std::mutex FObserversMutex;
  std::vector<IJobObserver*> FObservers;
  bool FObserved = false;  // an observer was attached once
  std::vector<std::function<void(IJobObserver&)>> FHeld;
};

}  // namespace solvane
