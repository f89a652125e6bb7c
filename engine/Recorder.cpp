#include "engine/Recorder.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace solvane::engine {

namespace {
// The record's last line: the check has ended.
constexpr const char* ExitEvent = "exit";

TRecordLine ToJson(const TVariant& V) {
  return std::visit([](const auto& X) { return TRecordLine(X); }, V);
}

TRecordLine ToJson(const TLinkValue& V) {
  return std::visit([](const auto& X) { return TRecordLine(X); }, V);
}
}  // namespace

const char* FigureDetailKey(Property::TFieldDetail Detail) {
  switch (Detail) {
    case Property::TFieldDetail::Measured:
      return "measured";
    case Property::TFieldDetail::AtLeast:
      return "at_least";
    case Property::TFieldDetail::Above:
      return "above";
    case Property::TFieldDetail::AtMost:
      return "at_most";
    case Property::TFieldDetail::Below:
      return "below";
  }
  return "measured";
}

std::string RecordLineText(const TRecordLine& Line) {
  return Line.dump(-1, ' ', false, TRecordLine::error_handler_t::replace);
}

TRecordSink RecordFileSink(const std::filesystem::path& File,
                           std::shared_ptr<const TFileSystem> Files) {
  std::shared_ptr<TFileDescriptor> Out;
  try {
    Out = std::make_shared<TFileDescriptor>(Files->Create(File));
  } catch (const std::system_error& E) {
    throw std::runtime_error("cannot write the record file " + File.string() + ": " +
                             E.code().message());
  }
  // Each line goes to the system as it comes, so a crash of the program loses
  // nothing before it; the exit line, the record's last, is flushed to the disk
  // with all before it, so a power cut after the check ended loses nothing.
  return [Files = std::move(Files), Out, Name = File.string()](const TRecordLine& Line) {
    try {
      Files->Write(*Out, RecordLineText(Line) + '\n');
      if (Line.value("event", "") == ExitEvent) {
        Files->Sync(*Out);
      }
    } catch (const std::system_error& E) {
      throw std::runtime_error("the record file " + Name + " could not be written (" +
                               E.code().message() + "); the record is incomplete");
    }
  };
}

TRecordLine ModuleJson(const TModuleInfo& Module) {
  return {{"name", Module.Name},
          {"file_version", Module.FileVersion},
          {"product_version", Module.ProductVersion}};
}

TRecordLine InstrumentJson(const std::optional<std::filesystem::path>& ScenarioFile,
                           std::uint64_t Seed, const TInstrumentIdentity& Identity) {
  return {{"kind", "simulator"},
          {"scenario", ScenarioFile ? TRecordLine(ScenarioFile->string()) : TRecordLine(nullptr)},
          {"seed", Seed},
          {"serial_number", Identity.SerialNumber},
          {"software_version", Identity.SoftwareVersion},
          {"block_type", Identity.BlockType}};
}

TRecorder::TRecorder(const IClock& Clock) : FClock(Clock), FStart(Clock.Now()) {}

void TRecorder::AddSink(TRecordSink Sink) {
  std::lock_guard G(FMutex);
  FSinks.push_back(std::move(Sink));
  FSinkFailed.push_back(false);
}

void TRecorder::OnFailure(std::function<void(const std::string& Text)> Report) {
  std::lock_guard G(FMutex);
  FReport = std::move(Report);
}

std::string TRecorder::Failure() const {
  std::lock_guard G(FMutex);
  return FFailure;
}

TClockMs TRecorder::Elapsed() const {
  return FClock.Now() - FStart;
}

TClockMs TRecorder::Write(const char* Event, TRecordLine Fields, bool Begins) {
  std::unique_lock G(FMutex);
  const TClockMs Now = FClock.Now();
  if (Begins) {
    FStart = Now;
  }
  const TClockMs T = Now - FStart;
  if (FSinks.empty()) {
    return T;
  }
  TRecordLine Line = TRecordLine::object();
  Line["event"] = Event;
  Line["t"] = static_cast<std::int64_t>(std::llround(T));
  for (auto& [Key, Value] : Fields.items()) {
    Line[Key] = std::move(Value);
  }
  std::string FirstFailure;
  for (std::size_t I = 0; I < FSinks.size(); ++I) {
    if (FSinkFailed[I]) {
      continue;
    }
    try {
      FSinks[I](Line);
    } catch (const std::exception& E) {
      FSinkFailed[I] = true;
      if (FFailure.empty()) {
        FFailure = FirstFailure = E.what();
      }
    }
  }
  const auto Report = FirstFailure.empty() ? nullptr : FReport;
  G.unlock();
  if (Report) {
    Report(FirstFailure);
  }
  return T;
}

void TRecorder::Start(const TRecordStart& S) {
  Write("start",
        {{"class", S.ClassName},
         {"number", S.Number},
         {"title", S.Title},
         {"module", ModuleJson(S.Module)},
         {"instrument", S.Instrument},
         {"time_scale", S.TimeScale},
         {"locale", S.LocaleName}},
        true);
}

void TRecorder::Command(const TCommandEvent& E) {
  TRecordLine Args = TRecordLine::array();
  for (const auto& A : E.Args) {
    Args.push_back(ToJson(A));
  }
  switch (E.Kind) {
    case TCommandEvent::TKind::Call:
      Args.push_back(E.TimeOut);
      Write("command", {{"name", E.Command}, {"args", Args}});
      break;
    case TCommandEvent::TKind::Start:
      if (E.Id == TRecordingLink::NoId) {
        Write("command", {{"name", E.Command}, {"args", Args}});  // refused: no id
      } else {
        Write("command", {{"name", E.Command}, {"args", Args}, {"id", E.Id}});
      }
      break;
    case TCommandEvent::TKind::Wait:
      Write("wait", {{"id", E.Id}, {"timeout", E.TimeOut}});
      break;
    case TCommandEvent::TKind::Fault:
      if (E.Command.empty()) {
        Write("instrument_error", {{"id", E.Id}, {"what", E.Fault}});
      } else {
        Write("instrument_error", {{"name", E.Command}, {"what", E.Fault}});
      }
      break;
    case TCommandEvent::TKind::WaitTimedOut:  // the wait lines show a poll
    case TCommandEvent::TKind::Answered:
      break;
  }
}

void TRecorder::Notify(const std::string& Name, const TVariant& Value) {
  if (const auto Detail = Property::FieldDetailOf(Name)) {
    Write(FigureEvent,
          {{"field", Detail->Field}, {FigureDetailKey(Detail->Detail), ToJson(Value)}});
    return;
  }
  Write("notify", {{"name", Name}, {"value", ToJson(Value)}});
}

void TRecorder::Instruction(int Id, const std::string& Text) {
  Write("instruction", {{"id", Id}, {"text", Text}});
}

void TRecorder::User(const std::string& Text) {
  Write("user", {{"text", Text}});
}

void TRecorder::Trace(int Level, const std::string& Text) {
  Write("trace", {{"level", Level}, {"text", Text}});
}

void TRecorder::Object(const std::string& ClassName, const std::vector<std::string>& Lines,
                       const nlohmann::json& Filters) {
  nlohmann::json Fields = {{"class", ClassName}, {"lines", Lines}};
  if (!Filters.is_null()) {
    Fields["filters"] = Filters;
  }
  Write("object", std::move(Fields));
}

void TRecorder::Prompt(const TQuestion& Question) {
  Write("prompt", QuestionJson(Question));
}

void TRecorder::Answer(const std::string& Token) {
  Write("answer", {{"token", Token}});
}

void TRecorder::Action(const std::string& Token) {
  Write("action", {{"token", Token}});
}

void TRecorder::AnswerError(const std::string& Token, const std::string& Text) {
  Write("answer-error", {{"token", Token}, {"text", Text}});
}

void TRecorder::Beep(int Frequency, int DurationMs) {
  Write("beep", {{"hz", Frequency}, {"ms", DurationMs}});
}

void TRecorder::Message(const TFrameworkMessage& M) {
  Write("message", {{"kind", FrameworkMessageKindName(M.Kind)},
                    {"number", M.Number},
                    {"caption", M.Caption},
                    {"text", M.Text}});
}

void TRecorder::State(int Value) {
  Write("state", {{"value", Value}});
}

void TRecorder::Interrupt(int Signal) {
  Write("interrupt", {{"signal", Signal}});
}

void TRecorder::Done(bool Passed) {
  Write("done", {{"passed", Passed}});
}

void TRecorder::Reset() {
  Write("reset");
}

void TRecorder::Error(const std::string& Text) {
  Write("error", {{"text", Text}});
}

void TRecorder::CreateError(const std::string& Text) {
  Write("error", {{"text", Text}, {"stage", "create"}});
}

void TRecorder::Finished() {
  Write("finished");
}

void TRecorder::End(const std::string& Reason) {
  Write("end", {{"reason", Reason}});
}

void TRecorder::Repeat(int N) {
  Write("repeat", {{"n", N}});
}

void TRecorder::RunOutcome(int N, const TRunOutcome& Outcome) {
  TRecordLine Fields = {{"n", N}};
  Fields.update(OutcomeJson(Outcome));
  Write("outcome", std::move(Fields));
}

void TRecorder::Judgement(const TJudgement& J) {
  Write("judgement", JudgementJson(J));
}

TClockMs TRecorder::Exit(const TRunOutcome& Outcome) {
  TRecordLine Fields = {{"code", ExitStatus(Outcome)}};
  Fields.update(OutcomeJson(Outcome));
  return Write(ExitEvent, std::move(Fields));
}

}  // namespace solvane::engine
