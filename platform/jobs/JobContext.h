#pragma once

// What a job needs of the system it runs in. The host (or a test) builds one and
// hands it to every check it creates; a check hands its own to the checks it owns.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>

#include "platform/instrument/Link.h"
#include "platform/jobs/Clock.h"
#include "platform/jobs/Files.h"
#include "platform/jobs/InstructionTexts.h"
#include "platform/jobs/MessageService.h"
#include "platform/jobs/NumberFormat.h"
#include "platform/jobs/Parameters.h"
#include "platform/jobs/UiLoop.h"

namespace solvane {

// Operating-system services beyond the clock: the files and the running
// program's path (TFileSystem), the beep and the performance counter.
class IOsServices : public TFileSystem {
 public:
  explicit IOsServices(IClock& Clock) : FClock(Clock) {}
  // Sounds a beep and blocks the caller for its duration on the one clock.
  void Beep(int Frequency, int DurationMs) {
    Sound(Frequency, DurationMs);
    FClock.Sleep(DurationMs);
  }

  // The high-resolution performance counter. It counts clock time (so a scaled or
  // virtual run measures the same times as a run at scale 1) at
  // PerformanceCountsPerSecond; both readings are nullopt on a platform without one.
  static constexpr std::int64_t PerformanceCountsPerSecond = 10'000'000;
  virtual bool HasHighResolutionCounter() const { return true; }
  std::optional<std::int64_t> PerformanceFrequency() const;
  std::optional<std::int64_t> PerformanceCounter(const IClock& Clock) const;

 protected:
  // Starts the beep's sound; returns at once.
  virtual void Sound(int Frequency, int DurationMs) = 0;

 private:
  IClock& FClock;
};

// Beeps nowhere (in silence, taking its time); the files are the system's.
class TQuietOs : public IOsServices {
 public:
  using IOsServices::IOsServices;

 protected:
  void Sound(int /*Frequency*/, int /*DurationMs*/) override {}
};

struct TJobContext {
  IClock& Clock;
  TUiLoop& Ui;
  IInstrumentLink& Link;
  const TInstructionTexts& Instructions;
  IOsServices& Os;
  // Separators of every number published for the screen.
  TNumberLocale Locale;
  // The test-parameter store (the host's parameter file); none: every parameter
  // keeps the values it was created with.
  const TParameterStore* ParameterStore = nullptr;
  // The application framework's message service; the host attaches its observers.
  TApplicationFrameworkServiceInterface Messages{};
  // Requested when the host is interrupted while it makes and prepares the check:
  // the commands the check sends outside a run stop waiting (CutOffWaits).
  std::stop_token Preparing{};
};

}  // namespace solvane
