#pragma once

// The test run: the engineer inserts a plate, the check loads it, loads a short
// two-segment experiment into the run sequencer, runs it with an estimated time
// and a progress bar, reads the acquisitions back and ejects the plate. It
// passes when the last acquisition was read back.

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "checks/run/PerformRunParameters.h"
#include "platform/jobs/Acquisition.h"
#include "platform/jobs/OrbCheckBase.h"

namespace solvane {

class TPerformRun : public TOrbCheckBase {
 public:
  static constexpr int HighestStorageIndex = 100;
  // Lines of a complete acquisition reply (line 0 is the acquisition number).
  static constexpr std::size_t AcquisitionReplyLines = 14;
  // While the lamp warms up, an abort waits up to this many times this long.
  static constexpr int LampWarmUpWaits = 100;
  // The run's answer is waited for up to this many times its estimated time.
  static constexpr int RunAnswerPatience = 3;
  static constexpr int LampWarmUpWaitMs = 5000;
  // Time estimate in s: lamp warm-up when it is off, before and after the cycles,
  // and per cycle.
  static constexpr int LampWarmUpSeconds = 120;
  static constexpr int RunStartSeconds = 10;
  static constexpr int RunEndSeconds = 10;
  static constexpr int SecondsPerCycle = 60;

  TPerformRun(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TPerformRun"; }

  void InitCheck() override;
  void ExecuteCheck() override;
  void ResetCheck() override;

  bool LoadExperiment();
  // Runs the loaded experiment; false when the run never answered and was aborted.
  bool RunExperiment();
  bool GetAcquisition(int StorageIndex);
  bool IsPlateLoaded();
  void AbortRun();

  // The figure shown when the experiment is loaded, and the run's estimated
  // duration in s.
  int RunFigure(int HeatingRamp, int CoolingRamp) const;
  int EstimatedSeconds(bool LampOff) const;

  const TPerformRunParameters& RunParameters() const { return *FRunParameters; }
  // The record read back into a storage index (1 to 100); null when none.
  const TAcquisitionData* Acquisition(int StorageIndex) const;
  TEBlockType BlockType() const { return FBlockType; }
  bool RunActive() const { return FRunActive; }

 private:
  // Fills a record from an acquisition reply's lines; throws std::invalid_argument
  // for a line that is not a decimal number.
  std::unique_ptr<TAcquisitionData> RecordFromLines(const std::vector<std::string>& Lines) const;
  bool SendLoadCommands(TENumberOfWells Wells, int HeatingRamp, int CoolingRamp);
  void CloseOpenDrawer();

  std::array<std::unique_ptr<TAcquisitionData>, HighestStorageIndex + 1> FAcquisitions;
  std::unique_ptr<TPerformRunParameters> FRunParameters;
  TEBlockType FBlockType = 0;
  int FNumberOfAcq = 0;
  std::atomic<bool> FRunActive{false};

 protected:
  ~TPerformRun() override;
};

// A text split into lines: CR, LF or CR LF end a line; a last terminator starts
// no further line.
std::vector<std::string> SplitLines(const std::string& Text);

}  // namespace solvane
