#include "engine/Bench.h"

#include <charconv>
#include <cmath>

#include "engine/Answers.h"
#include "engine/ModuleLoader.h"

namespace solvane::engine {

TTimeScale TTimeScale::Parse(const std::string& Text) {
  if (Text == "max") {
    return {1.0, true};
  }
  double Factor = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Factor);
  if (Error != std::errc() || End != Text.data() + Text.size() || !InRange(Factor)) {
    throw EHostError("the time scale " + Quoted(Text) +
                     " is neither a number from 0.01 to 10000 nor \"max\"");
  }
  return {Factor, false};
}

bool TTimeScale::InRange(double Factor) {
  return std::isfinite(Factor) && Factor >= MinFactor && Factor <= MaxFactor;
}

TRecordLine TTimeScale::ToJson() const {
  return Max ? TRecordLine("max") : TRecordLine(Factor);
}

std::unique_ptr<IClock> MakeClock(const TTimeScale& Scale) {
  return Scale.Max ? std::make_unique<TDiscreteClock>()
                   : std::make_unique<TDiscreteClock>(Scale.Factor);
}

std::unique_ptr<IClock> MakeRealTimeClock(const TTimeScale& Scale) {
  return std::make_unique<TScaledClock>(Scale.Factor);
}

TServiceBench::TServiceBench(TBenchOptions Options)
    : FOptions(std::move(Options)),
      FClock(FOptions.Instrument && !FOptions.InstrumentInProcess
                 ? MakeRealTimeClock(FOptions.TimeScale)
                 : MakeClock(FOptions.TimeScale)),
      FMain(*FClock, FClock->Enlist()),
      FUi(*FClock),
      FInstrument(FOptions.Instrument ? FOptions.Instrument(*FClock)
                                      : std::make_unique<TEmbeddedInstrument>(
                                            *FClock, FOptions.Seed, FOptions.ScenarioFile)),
      FTexts(TInstructionTexts::LoadFile(FOptions.DataDir / "instructions.json")),
      FParameters(LoadParameterFile(FOptions.DataDir / "parameters.json")) {}

}  // namespace solvane::engine
