#pragma once

// The application framework's message service: checks report failures that the
// engineer must see (file trouble, say) as numbered messages with a caption. The
// service lives in the job context; the host and the tests attach observers to it
// and receive every message through IJobObserver::OnFrameworkMessage.
//
//   TApplicationFrameworkServiceInterface::GetInstance(Context()).ShowMessage(
//       640002001, 0, Caption, {}, Text);

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/jobs/Subject.h"

namespace solvane {

struct TJobContext;

struct TFrameworkMessage {
  // Primary messages ask for the engineer's attention (an error box); secondary
  // ones are notices shown beside the check's output.
  enum class TKind { Primary, Secondary };
  TKind Kind = TKind::Primary;
  std::int64_t Number = 0;
  int Option = 0;  // passed on unchanged; 0 is the plain message
  std::string Caption;
  std::vector<std::string> Arguments;
  std::string Text;
};

const char* FrameworkMessageKindName(TFrameworkMessage::TKind Kind);

class TApplicationFrameworkServiceInterface {
 public:
  TApplicationFrameworkServiceInterface() = default;
  TApplicationFrameworkServiceInterface(const TApplicationFrameworkServiceInterface&) = delete;
  TApplicationFrameworkServiceInterface& operator=(const TApplicationFrameworkServiceInterface&) =
      delete;

  // The service of the system a job runs in.
  static TApplicationFrameworkServiceInterface& GetInstance(TJobContext& Context);

  void Attach(IJobObserver* Observer);
  void Detach(IJobObserver* Observer);

  // The two message operations: an error number, an option value, a caption, the
  // arguments of the text and the text.
  void ShowMessage(std::int64_t Number, int Option, const std::string& Caption,
                   const std::vector<std::string>& Arguments, const std::string& Text);
  void ShowSecondaryMessage(std::int64_t Number, int Option, const std::string& Caption,
                            const std::vector<std::string>& Arguments, const std::string& Text);

 private:
  void Deliver(const TFrameworkMessage& Message);

  std::mutex FMutex;
  std::vector<IJobObserver*> FObservers;
};

}  // namespace solvane
