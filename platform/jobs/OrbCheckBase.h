#pragma once

// The base every check derives from: a job with the instrument's command objects
// and the common instrument queries.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/instrument/Commands.h"
#include "platform/instrument/InstrumentAccess.h"
#include "platform/jobs/DiagnosticJob.h"
#include "platform/jobs/Filters.h"

namespace solvane {

class TOrbCheckBase : public TDiagnosticJob {
 public:
  TOrbCheckBase(int Number, TJobContext& Context);

  std::string ClassName() const override { return "TOrbCheckBase"; }

  // True when the command succeeded; a failure the device reported is traced at
  // level 100, naming the command when a name is given.
  bool CheckResponse(const TCommonResp& Common, const std::string& CommandName);
  void WaitForResponse(TResponseObject& R, int Id, int TimeOut) const;

  // Prepares the named modules of the instrument.
  void InitModules(const TModules& Modules);
  // Long instrument work is bracketed by these, so the framework's status polling rests.
  void PauseStatusMapper();
  void ResumeStatusMapper();
  bool StatusMapperPaused() const { return FStatusMapperPauses > 0; }

  // The instrument's states (one GetAllInstrumentStates command).
  TInstrumentStatesReply GetAllInstrumentStates();
  // Raw codes of the loading-state and lamp-state tables, and the block type, read
  // from the instrument's states.
  std::uint8_t GetLoadingState();
  std::uint8_t GetLampState();
  TEBlockType GetBlockType();
  bool HasORBIIEEPROM();
  // Instrument software 1.5 or later.
  bool HasDOVAVSoftwareVersion();
  std::unique_ptr<TOrbFilters> GetFiltersFromController();
  std::string GetORBFilterset();
  void DeleteAllAcquisitionPackets();

  // Sets the job state byte and tells the observers.
  void SetJobState(std::uint8_t State);

  // The channel every command of this check travels through (the job context's
  // link, ended early when the job is torn down); TInstrAccessFactory is built on it.
  const TCommandChannel& CommandChannel() const { return Channel; }
  // The high-resolution performance counter of the job context's OS services, read
  // from the one clock: counts per second and the count now; nullopt without one.
  std::optional<std::int64_t> PerformanceFrequency() const;
  std::optional<std::int64_t> PerformanceCounter() const;

 protected:
  ~TOrbCheckBase() override;

  TCommandChannel Channel;

 public:
  // One command object per command class of the instrument.
  TCtrlBlockThermoCycler CtrlBlockThermoCycler{Channel};
  TCtrlDcMotors CtrlDcMotors{Channel};
  TCtrlDetectionControl CtrlDetectionControl{Channel};
  TCtrlRawdataReduction CtrlRawdataReduction{Channel};
  TModuleLamp ModuleLamp{Channel};
  TModuleLoading ModuleLoading{Channel};
  TModuleBlockThermoCycler ModuleBlockThermoCycler{Channel};
  TModuleDetection ModuleDetection{Channel};
  TModuleScanner ModuleScanner{Channel};
  TModuleDataServer ModuleDataServer{Channel};
  TModuleResourceServer ModuleResourceServer{Channel};
  TModuleRunSequencer ModuleRunSequencer{Channel};

 private:
  int FStatusMapperPauses = 0;
};

// Keeps the framework's status polling at rest while it lives, also when a
// command fails half-way.
class TStatusMapperPause {
 public:
  explicit TStatusMapperPause(TOrbCheckBase& Check) : FCheck(Check) { FCheck.PauseStatusMapper(); }
  ~TStatusMapperPause() { FCheck.ResumeStatusMapper(); }
  TStatusMapperPause(const TStatusMapperPause&) = delete;
  TStatusMapperPause& operator=(const TStatusMapperPause&) = delete;

 private:
  TOrbCheckBase& FCheck;
};

// The filter set carried by a GetFilters response.
std::unique_ptr<TOrbFilters> FiltersFromResponse(const TResponseObject& R);

}  // namespace solvane
