#pragma once

// The service bench: the one clock, the UI loop, the simulated instrument and
// the texts and parameters the checks read. It lives for one run or for a whole
// visit, so the instrument's state carries over from check to check.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Instrument.h"
#include "engine/Recorder.h"
#include "platform/jobs/Clock.h"
#include "platform/jobs/InstructionTexts.h"
#include "platform/jobs/NumberFormat.h"
#include "platform/jobs/Parameters.h"
#include "platform/jobs/UiLoop.h"

namespace solvane::engine {

// How fast the clock runs: Factor times real time, or virtual time ("max"),
// where time jumps ahead whenever everybody waits.
struct TTimeScale {
  double Factor = 1.0;
  bool Max = false;

  // The factors a clock runs at: slower stretches a run past any patience,
  // faster leaves the simulated instrument's physics behind.
  static constexpr double MinFactor = 0.01;
  static constexpr double MaxFactor = 10000;

  // A number from MinFactor to MaxFactor or "max"; throws EHostError otherwise.
  static TTimeScale Parse(const std::string& Text);
  // Whether Factor lies in the range.
  static bool InRange(double Factor);
  // As the record and the visit file show it: the factor, or "max".
  TRecordLine ToJson() const;
};

// The clock of a bench whose instrument runs in this process: discrete-event
// time, paced at the factor (virtual time for "max"), so that what the program
// itself takes never counts as the instrument's time.
std::unique_ptr<IClock> MakeClock(const TTimeScale& Scale);
// The clock of a bench whose instrument keeps its own real time (over the link,
// or the instrument a server serves): real time times the factor.
std::unique_ptr<IClock> MakeRealTimeClock(const TTimeScale& Scale);

struct TBenchOptions {
  std::optional<std::filesystem::path> ScenarioFile;
  // The noise generator's seed; none: the scenario's, else 1.
  std::optional<std::uint64_t> Seed;
  TTimeScale TimeScale;
  std::filesystem::path DataDir;
  std::string LocaleName;
  TNumberLocale Locale;
  // False: the OS services offer no high-resolution performance counter.
  bool HighResolutionCounter = true;
  // Makes the instrument the bench drives, on the bench's clock; none: the
  // simulated instrument in this process, with the scenario and seed above.
  std::function<std::unique_ptr<IBenchInstrument>(IClock&)> Instrument;
  // Instrument makes one that lives in this process (the simulator, wrapped):
  // the bench's clock is then that of an instrument in this process.
  bool InstrumentInProcess = false;
};

class TServiceBench {
 public:
  // Builds on the thread that runs the UI loop. Throws for an unreadable or
  // malformed scenario (the file and field named) and unreadable data files.
  explicit TServiceBench(TBenchOptions Options);
  TServiceBench(const TServiceBench&) = delete;
  TServiceBench& operator=(const TServiceBench&) = delete;

  const TBenchOptions& Options() const { return FOptions; }
  IClock& Clock() { return *FClock; }
  TUiLoop& Ui() { return FUi; }
  IBenchInstrument& Instrument() { return *FInstrument; }
  // The instrument's identity as it stands now (the block may be exchanged).
  TInstrumentIdentity Identity() { return FInstrument->Look().Identity; }
  const TInstructionTexts& Texts() const { return FTexts; }
  const TParameterStore& Parameters() const { return FParameters; }

 private:
  TBenchOptions FOptions;
  std::unique_ptr<IClock> FClock;
  TClockActor FMain;  // the thread that runs the UI loop
  TUiLoop FUi;
  std::unique_ptr<IBenchInstrument> FInstrument;
  TInstructionTexts FTexts;
  TParameterStore FParameters;
};

}  // namespace solvane::engine
