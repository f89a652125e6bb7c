#pragma once

// The plate barcode scanner beside the drawer. It reads the plate's barcode as
// the drawer carries the plate past it on the way in, and keeps that reading as
// its last read. In test mode it reads the code held in front of it and rates the
// reading ("$$Z 87%"). How well it reads depends on its alignment, which the
// engineer sets by hand; each reading carries a little seeded noise.

#include <cstdint>
#include <optional>
#include <string>

#include "sim/SimInstrument.h"

namespace solvane {

class TSimDrawer;

class TSimScanner final : public TSimModel {
 public:
  // The drawer's X position at which the plate's barcode faces the scanner, and
  // how far either side of it the scanner still sees the code.
  static constexpr std::int64_t ReadWindowX = 400;
  // Readings rated below this quality are not decoded at all.
  static constexpr double DecodeQuality = 20.0;
  // The only test-read mode: read the code in front of the scanner and rate it.
  static constexpr std::int64_t RatedTestRead = 2;
  // The software-release item that names the scanner's firmware.
  static constexpr std::int64_t FirmwareReleaseItem = 5;

  TSimScanner(TSimEnvironment& Env, const TSimDrawer& Drawer);

  std::vector<std::string> ScenarioKeys() const override { return {"scanner"}; }
  void LoadScenario(const std::string& Key, const TScenarioSection& S) override;
  void Register(const std::function<void(const std::string&, TSimHandler)>& Add) override;

  // The engineer aligns the scanner so that its readings rate about Quality percent
  // (0 to 100; throws std::invalid_argument otherwise).
  void Align(double Quality);

  // One test-mode reading of the code in front of the scanner: "<barcode> <quality>%",
  // or empty when nothing is read.
  std::string TestRead();
  // The barcode read as the plate last passed the scanner on the way in; empty when
  // it read nothing.
  std::string LastRead();

  // The reading quality the alignment gives, in percent.
  double AlignedQuality = 87.0;
  // Standard deviation of each reading's quality, in percent.
  double QualityNoise = 1.5;
  // A broken scanner: it decodes nothing at all.
  bool ReadsNothing = false;
  // A test-mode reading closes its quality with "%"; a firmware that leaves the
  // sign out answers "$$Z 87".
  bool PercentSign = true;
  // The firmware release text; empty for a scanner that gives none.
  std::string Release = "3.07";
  bool TestMode = false;

 private:
  // The quality of one reading, in whole percent, noise included.
  int ReadingQuality();
  // True while the plate's barcode is within the scanner's view.
  bool BarcodeInView() const;

  TSimEnvironment& FEnv;
  const TSimDrawer& FDrawer;
  // What a pass of the plate is known by: the drawer's move that brought it in and
  // the plate it carried. Each pass is decoded once.
  struct TPass {
    TClockMs MoveStart = 0;
    bool Plate = false;
    std::string Barcode;
    bool operator==(const TPass&) const = default;
  };

  std::string FLastRead;
  std::optional<TPass> FDecodedPass;
};

}  // namespace solvane
