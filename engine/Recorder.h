#pragma once

// The record of a run: one JSON object per event, in order, each with "event"
// and "t", the clock time in ms since the record began. The recorder is the only
// place that knows this format; it hands every object to its sinks (the record
// file, a front end that streams the run).

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/Outcome.h"
#include "engine/Question.h"
#include "platform/instrument/RecordingLink.h"
#include "platform/jobs/Clock.h"
#include "platform/jobs/Files.h"
#include "platform/jobs/MessageService.h"
#include "platform/jobs/Properties.h"
#include "platform/jobs/Variant.h"

namespace solvane::engine {

using TRecordLine = nlohmann::ordered_json;
// Called with every line in order, one at a time; it must not write to the
// recorder that calls it. A sink that cannot take a line throws; it gets no
// further lines and the recorder reports the failure.
using TRecordSink = std::function<void(const TRecordLine& Line)>;

// What a check said of a display field beyond its shown text (the value as
// measured, a limit supplied at run time) is a line of its own:
// {"event": "figure", "field": 3, "above": 4500}, the key naming the detail.
inline constexpr const char* FigureEvent = "figure";
const char* FigureDetailKey(Property::TFieldDetail Detail);

// A line as the record file and the station's event stream carry it: one line
// of JSON, its fields in the recorder's order.
std::string RecordLineText(const TRecordLine& Line);

// Writes each line to File as it comes, so a crash loses nothing that came
// before, and flushes the record to the disk when the check ends (its exit
// line). Throws std::runtime_error when the file cannot be opened, and the sink
// throws when a line cannot be written or flushed (a full disk).
TRecordSink RecordFileSink(
    const std::filesystem::path& File,
    std::shared_ptr<const TFileSystem> Files = std::make_shared<const TFileSystem>());

// The module that ran the check.
struct TModuleInfo {
  std::string Name;
  std::string FileVersion;
  std::string ProductVersion;
};

// What the instrument says of itself: its serial number and software version
// as it reports them, and the code of its thermal block (0 unknown).
struct TInstrumentIdentity {
  std::string SerialNumber;
  std::string SoftwareVersion;
  int BlockType = 0;
  bool operator==(const TInstrumentIdentity&) const = default;
};

// The module and the instrument, as the record's first line and the visit file
// show them.
TRecordLine ModuleJson(const TModuleInfo& Module);
TRecordLine InstrumentJson(const std::optional<std::filesystem::path>& ScenarioFile,
                           std::uint64_t Seed, const TInstrumentIdentity& Identity);

// What makes a run reproducible and traceable: the record's first line.
struct TRecordStart {
  std::string ClassName;
  int Number = 0;
  std::string Title;
  TModuleInfo Module;
  TRecordLine Instrument;  // what the instrument is and where: InstrumentJson for the simulator
  TRecordLine TimeScale;   // the factor, or "max" for virtual time
  std::string LocaleName;
};

class TRecorder {
 public:
  // "t" counts from the clock's time now, and from the start line once written.
  explicit TRecorder(const IClock& Clock);
  TRecorder(const TRecorder&) = delete;
  TRecorder& operator=(const TRecorder&) = delete;

  void AddSink(TRecordSink Sink);
  // Called once, on the thread that wrote, when a sink first fails; the
  // recorder's lock is not held then.
  void OnFailure(std::function<void(const std::string& Text)> Report);
  // What the first failed sink said; empty while every line was taken.
  std::string Failure() const;
  // Clock time since the record began.
  TClockMs Elapsed() const;

  void Start(const TRecordStart& Start);
  void Command(const TCommandEvent& Event);
  void Notify(const std::string& Name, const TVariant& Value);
  void Instruction(int Id, const std::string& Text);
  void User(const std::string& Text);
  void Trace(int Level, const std::string& Text);
  // Filters: a filter set's every field, for a front end that shows and edits them.
  void Object(const std::string& ClassName, const std::vector<std::string>& Lines,
              const nlohmann::json& Filters = nullptr);
  void Prompt(const TQuestion& Question);
  void Answer(const std::string& Token);
  void Action(const std::string& Token);
  void AnswerError(const std::string& Token, const std::string& Text);
  void Beep(int Frequency, int DurationMs);
  void Message(const TFrameworkMessage& Message);
  void State(int Value);
  void Interrupt(int Signal);
  void Done(bool Passed);
  void Reset();
  void Error(const std::string& Text);
  // The check could not be created: there is no check to reset.
  void CreateError(const std::string& Text);
  void Finished();
  void End(const std::string& Reason);
  // Run N of the check on the same object begins (N from 2), and how run N
  // ended, in a record of several runs.
  void Repeat(int N);
  void RunOutcome(int N, const TRunOutcome& Outcome);
  // The engineer's judgement of a check without a verdict of its own.
  void Judgement(const TJudgement& Judgement);
  // The last line: the exit status and the (last) run's outcome; returns its time.
  TClockMs Exit(const TRunOutcome& Outcome);

 private:
  // Writes the line; returns its time. A line that begins the record sets its origin.
  TClockMs Write(const char* Event, TRecordLine Fields = TRecordLine::object(),
                 bool Begins = false);

  const IClock& FClock;
  mutable std::mutex FMutex;
  TClockMs FStart;
  std::vector<TRecordSink> FSinks;
  std::vector<bool> FSinkFailed;
  std::string FFailure;
  std::function<void(const std::string& Text)> FReport;
};

}  // namespace solvane::engine
