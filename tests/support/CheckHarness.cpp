#include "tests/support/CheckHarness.h"

namespace solvane::test {

namespace {
std::string ValueText(const TVariant& V) {
  if (const auto* S = std::get_if<std::string>(&V)) {
    return *S;
  }
  if (const auto* B = std::get_if<bool>(&V)) {
    return std::string("bool:") + (*B ? "true" : "false");
  }
  if (const auto* I = std::get_if<std::int64_t>(&V)) {
    return "int:" + std::to_string(*I);
  }
  return "real:" + VariantToText(V);
}
}  // namespace

void TEventLog::Add(std::string Line) {
  std::lock_guard G(FMutex);
  FLines.push_back(std::move(Line));
}

void TEventLog::OnValue(const std::string& Name, const TVariant& Value) {
  std::lock_guard G(FMutex);
  FLines.push_back("notify " + Name + "=" + ValueText(Value));
  FValues.emplace_back(Name, Value);
}
void TEventLog::OnInstruction(int Id, const std::string&) {
  Add("instruction " + std::to_string(Id));
}
void TEventLog::OnUserMessage(const std::string& Text) {
  Add("user " + Text);
}
void TEventLog::OnTrace(int Level, const std::string& Text) {
  Add("trace " + std::to_string(Level) + " " + Text);
}
void TEventLog::OnObject(const TObject& Object) {
  Add("object " + Object.ClassName());
}
void TEventLog::OnPrompt(TPromptKind Kind) {
  Add(std::string("prompt ") + PromptKindName(Kind));
}
void TEventLog::OnDone(bool Passed) {
  Add(Passed ? "done passed" : "done failed");
}
void TEventLog::OnJobStateChanged(int State) {
  Add("state " + std::to_string(State));
}
void TEventLog::OnJobFailed(const std::string& Message) {
  Add("failed " + Message);
}

void TEventLog::OnFrameworkMessage(const TFrameworkMessage& Message) {
  Add(std::string("message ") + FrameworkMessageKindName(Message.Kind) + " " +
      std::to_string(Message.Number) + " " + Message.Caption + ": " + Message.Text);
}

std::vector<std::string> TEventLog::Lines() const {
  std::lock_guard G(FMutex);
  return FLines;
}

std::vector<std::string> TEventLog::Lines(const std::string& Prefix) const {
  std::vector<std::string> Out;
  for (const auto& L : Lines()) {
    if (L.rfind(Prefix, 0) == 0) {
      Out.push_back(L);
    }
  }
  return Out;
}

std::vector<std::pair<std::string, TVariant>> TEventLog::Values() const {
  std::lock_guard G(FMutex);
  return FValues;
}

void TEventLog::Clear() {
  std::lock_guard G(FMutex);
  FLines.clear();
  FValues.clear();
}

void TLoggingOs::Sound(int Frequency, int DurationMs) {
  FLog.Add("beep " + std::to_string(Frequency) + " " + std::to_string(DurationMs));
}

TCheckHarness::TCheckHarness(bool AutoAdvance, IInstrumentLink* Instrument)
    : Clock(AutoAdvance), Context{Clock, Ui, Instrument != nullptr ? *Instrument : Link,
                                  Texts, Os, TNumberLocale{".", ","}} {
  Context.Messages.Attach(&Log);
}

}  // namespace solvane::test
