#include "platform/jobs/Subject.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

namespace solvane {

std::string VariantToText(const TVariant& Value) {
  struct TVisitor {
    std::string operator()(const std::string& S) const { return S; }
    std::string operator()(bool B) const { return B ? "True" : "False"; }
    std::string operator()(std::int64_t I) const { return std::to_string(I); }
    std::string operator()(double D) const {
      std::ostringstream Out;
      Out << D;
      return Out.str();
    }
  };
  return std::visit(TVisitor{}, Value);
}

const char* PromptKindName(TPromptKind Kind) {
  switch (Kind) {
    case TPromptKind::NextStep:
      return "next";
    case TPromptKind::YesNo:
      return "yesno";
    case TPromptKind::Selection:
      return "selection";
    case TPromptKind::NextStepSignal:
      return "next-signal";
  }
  return "?";
}

void TSubject::Attach(IJobObserver* Observer) {
  std::vector<std::function<void(IJobObserver&)>> Held;
  {
    std::lock_guard G(FObserversMutex);
    FObservers.push_back(Observer);
    if (!std::exchange(FObserved, true)) {
      Held.swap(FHeld);
    }
  }
  for (const auto& Report : Held) {
    Report(*Observer);
  }
}

void TSubject::NotifyOrHold(std::function<void(IJobObserver&)> Report) {
  std::vector<IJobObserver*> Snapshot;
  {
    std::lock_guard G(FObserversMutex);
    if (!FObserved) {
      if (FHeld.size() < HeldReports) {
        FHeld.push_back(std::move(Report));
      }
      return;
    }
    Snapshot = FObservers;
  }
  for (IJobObserver* O : Snapshot) {
    Report(*O);
  }
}

void TSubject::Detach(IJobObserver* Observer) {
  std::lock_guard G(FObserversMutex);
  FObservers.erase(std::remove(FObservers.begin(), FObservers.end(), Observer), FObservers.end());
}

void TSubject::Notify(const std::string& Name, const TVariant& Value) {
  NotifyOrHold([Name, Value](IJobObserver& O) { O.OnValue(Name, Value); });
}

void TSubject::Notify(const TObject& Object) {
  ForEachObserver([&](IJobObserver& O) { O.OnObject(Object); });
}

}  // namespace solvane
