#include "platform/jobs/MessageService.h"

#include <algorithm>

#include "platform/jobs/JobContext.h"

namespace solvane {

const char* FrameworkMessageKindName(TFrameworkMessage::TKind Kind) {
  return Kind == TFrameworkMessage::TKind::Primary ? "primary" : "secondary";
}

TApplicationFrameworkServiceInterface& TApplicationFrameworkServiceInterface::GetInstance(
    TJobContext& Context) {
  return Context.Messages;
}

void TApplicationFrameworkServiceInterface::Attach(IJobObserver* Observer) {
  std::lock_guard G(FMutex);
  if (std::find(FObservers.begin(), FObservers.end(), Observer) == FObservers.end()) {
    FObservers.push_back(Observer);
  }
}

void TApplicationFrameworkServiceInterface::Detach(IJobObserver* Observer) {
  std::lock_guard G(FMutex);
  std::erase(FObservers, Observer);
}

void TApplicationFrameworkServiceInterface::ShowMessage(std::int64_t Number, int Option,
                                                        const std::string& Caption,
                                                        const std::vector<std::string>& Arguments,
                                                        const std::string& Text) {
  Deliver({TFrameworkMessage::TKind::Primary, Number, Option, Caption, Arguments, Text});
}

void TApplicationFrameworkServiceInterface::ShowSecondaryMessage(
    std::int64_t Number, int Option, const std::string& Caption,
    const std::vector<std::string>& Arguments, const std::string& Text) {
  Deliver({TFrameworkMessage::TKind::Secondary, Number, Option, Caption, Arguments, Text});
}

void TApplicationFrameworkServiceInterface::Deliver(const TFrameworkMessage& Message) {
  std::vector<IJobObserver*> Snapshot;
  {
    std::lock_guard G(FMutex);
    Snapshot = FObservers;
  }
  for (IJobObserver* O : Snapshot) {
    O->OnFrameworkMessage(Message);
  }
}

}  // namespace solvane
