#pragma once

// What a job needs of the system it runs in. The host (or a test) builds one and
// hands it to every check it creates; a check hands its own to the checks it owns.

#include <filesystem>

#include "platform/instrument/Link.h"
#include "platform/jobs/Clock.h"
#include "platform/jobs/InstructionTexts.h"
#include "platform/jobs/NumberFormat.h"
#include "platform/jobs/UiLoop.h"

namespace solvane {

// Operating-system services beyond the clock.
class IOsServices {
 public:
  explicit IOsServices(IClock& Clock) : FClock(Clock) {}
  virtual ~IOsServices() = default;
  // Sounds a beep and blocks the caller for its duration on the one clock.
  void Beep(int Frequency, int DurationMs) {
    Sound(Frequency, DurationMs);
    FClock.Sleep(DurationMs);
  }
  virtual std::filesystem::path ExecutablePath() const = 0;

 protected:
  // Starts the beep's sound; returns at once.
  virtual void Sound(int Frequency, int DurationMs) = 0;

 private:
  IClock& FClock;
};

// The path of the running process.
std::filesystem::path RunningExecutable();

// Beeps nowhere (in silence, taking its time); the executable is the running process.
class TQuietOs : public IOsServices {
 public:
  using IOsServices::IOsServices;
  std::filesystem::path ExecutablePath() const override { return RunningExecutable(); }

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
};

}  // namespace solvane
