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
  virtual ~IOsServices() = default;
  virtual void Beep(int Frequency, int DurationMs) = 0;
  virtual std::filesystem::path ExecutablePath() const = 0;
};

// Beeps nowhere; the executable is the running process.
class TQuietOs : public IOsServices {
 public:
  void Beep(int /*Frequency*/, int /*DurationMs*/) override {}
  std::filesystem::path ExecutablePath() const override;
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
