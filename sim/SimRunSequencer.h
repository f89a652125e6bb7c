#pragma once

// The run sequencer: an experiment is loaded command by command (Begin, each
// program with its channel and segments, End) and then run on the thermal block.
// A run takes what the block takes: each segment ramps from where the block is to
// its target at the segment's rate (no faster than the block can) and holds it;
// a segment with acquisition takes one measurement per channel at the end of its
// hold. The measurements go into the acquisition buffer of the access interface
// as the run reaches them; the run's asynchronous answer comes when it has ended.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/instrument/Replies.h"
#include "sim/SimAccess.h"
#include "sim/SimDetection.h"
#include "sim/SimInstrument.h"
#include "sim/SimSystem.h"
#include "sim/SimThermal.h"

namespace solvane {

class TSimRunSequencer final : public TSimModel {
 public:
  static constexpr TClockMs LoadCommandMs = 20;
  // From the start command to the first ramp, and after the last hold.
  static constexpr TClockMs RunStartMs = 3000;
  static constexpr TClockMs RunEndMs = 2000;
  static constexpr std::int64_t LargestVolume = 100;  // µl
  static constexpr std::int64_t MostCycles = 99;
  static constexpr std::int64_t LongestHold = 3600;  // s

  TSimRunSequencer(TSimEnvironment& Env, TSimThermal& Thermal, TSimAccess& Access,
                   TSimSystem& System)
      : FEnv(Env), FThermal(Thermal), FAccess(Access), FSystem(System) {}

  std::vector<std::string> ScenarioKeys() const override { return {"run"}; }
  void LoadScenario(const std::string& Key, const TScenarioSection& S) override;
  void Register(const std::function<void(const std::string&, TSimHandler)>& Add) override;

  // The buffer loses this many of the last acquisitions of each run.
  std::int64_t LostAcquisitions = 0;

 private:
  struct TSegment {
    std::int64_t Target = 0;
    std::int64_t Hold = 0;
    std::int64_t Ramp = 0;
    bool Acquire = false;
  };
  struct TChannel {
    std::int64_t IntegrationTime = 0;
    std::int64_t Ex = 0;
    std::int64_t Em = 0;
  };
  struct TExperiment {
    std::int64_t Wells = 0;  // 0: 96 wells, 1: 384 wells
    std::int64_t Cycles = 0;
    std::vector<TChannel> Channels;
    std::vector<TSegment> Segments;
    bool Complete = false;
  };
  struct TDue {
    TClockMs At = 0;
    TAcquisitionRecord Record;
  };

  TSimAnswer ExecuteRun();
  // Plans the run's acquisitions; returns the run's length.
  TClockMs Plan(TClockMs Start);
  // Moves the acquisitions the run has reached into the buffer.
  void Flush();
  TSimAnswer InquireBuffer();

  TSimEnvironment& FEnv;
  TSimThermal& FThermal;
  TSimAccess& FAccess;
  TSimSystem& FSystem;
  std::optional<TExperiment> FLoading;
  std::optional<TExperiment> FLoaded;
  std::vector<TDue> FDue;
  std::int64_t FNextNumber = 1;
};

}  // namespace solvane
