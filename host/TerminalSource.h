#pragma once

// The engineer at the terminal: one input a line. In scanning mode a line that
// is no input is a scanned barcode; otherwise the engineer gets a note and types
// again.

#include <optional>
#include <string>

#include "engine/EngineerSource.h"

namespace solvane::host {

class TTerminalSource final : public engine::IEngineerSource {
 public:
  TTerminalSource();
  ~TTerminalSource() override;
  TTerminalSource(const TTerminalSource&) = delete;
  TTerminalSource& operator=(const TTerminalSource&) = delete;

  void Begin() override;
  std::optional<engine::TAnswer> Next(const engine::TSourceContext& Context) override;
  void Wake() override;
  bool Scripted() const override { return false; }
  std::string ExhaustedReason() const override { return "end of input"; }

 private:
  // The next line, or none at end of input or when woken.
  std::optional<std::string> ReadLine();

  int FWake[2] = {-1, -1};
};

}  // namespace solvane::host
