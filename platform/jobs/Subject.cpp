#include "platform/jobs/Subject.h"

#include <algorithm>
#include <cmath>
#include <sstream>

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
  std::lock_guard G(FObserversMutex);
  FObservers.push_back(Observer);
}

void TSubject::Detach(IJobObserver* Observer) {
  std::lock_guard G(FObserversMutex);
  FObservers.erase(std::remove(FObservers.begin(), FObservers.end(), Observer), FObservers.end());
}

void TSubject::Notify(const std::string& Name, const TVariant& Value) {
  ForEachObserver([&](IJobObserver& O) { O.OnValue(Name, Value); });
}

void TSubject::Notify(const TObject& Object) {
  ForEachObserver([&](IJobObserver& O) { O.OnObject(Object); });
}

}  // namespace solvane
