#include "sim/SimScanner.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "sim/SimDrawer.h"

namespace solvane {

namespace {
constexpr TClockMs ModeSwitchMs = 150;
constexpr TClockMs ReadMs = 120;
constexpr TClockMs QueryMs = 20;

bool IsQuality(double Quality) {
  return std::isfinite(Quality) && Quality >= 0 && Quality <= 100;
}
}  // namespace

TSimScanner::TSimScanner(TSimEnvironment& Env, const TSimDrawer& Drawer)
    : FEnv(Env), FDrawer(Drawer) {}

void TSimScanner::LoadScenario(const std::string& /*Key*/, const TScenarioSection& S) {
  S.OnlyKeys({"quality", "quality_noise", "reads_nothing", "release", "percent_sign"});
  const double Quality = S.Real("quality", AlignedQuality);
  if (!IsQuality(Quality)) {
    throw EScenarioError(S.FieldPath("quality") + ": a reading quality runs from 0 to 100 %");
  }
  AlignedQuality = Quality;
  QualityNoise = S.RealIn("quality_noise", QualityNoise, 0, 100);
  ReadsNothing = S.Bool("reads_nothing", ReadsNothing);
  PercentSign = S.Bool("percent_sign", PercentSign);
  Release = S.Text("release", Release);
}

void TSimScanner::Align(double Quality) {
  if (!IsQuality(Quality)) {
    throw std::invalid_argument("a reading quality runs from 0 to 100 %");
  }
  AlignedQuality = Quality;
}

int TSimScanner::ReadingQuality() {
  const double Quality = AlignedQuality + FEnv.Noise(QualityNoise);
  return static_cast<int>(std::lround(std::clamp(Quality, 0.0, 100.0)));
}

bool TSimScanner::BarcodeInView() const {
  return FDrawer.PlatePresent && !FDrawer.PlateBarcode.empty() &&
         std::abs(FDrawer.XPosition() - TSimDrawer::BarcodeX) <= ReadWindowX;
}

std::string TSimScanner::TestRead() {
  if (ReadsNothing || !BarcodeInView()) {
    return "";
  }
  const int Quality = ReadingQuality();
  if (Quality < DecodeQuality) {
    return "";
  }
  return FDrawer.PlateBarcode + " " + std::to_string(Quality) + (PercentSign ? "%" : "");
}

std::string TSimScanner::LastRead() {
  // X counts outward: once the drawer stands inside the scanner's view, the plate
  // has passed the scanner on its way in, on the drawer's latest move.
  if (FDrawer.XPosition() >= TSimDrawer::BarcodeX - ReadWindowX) {
    return FLastRead;
  }
  const TPass Pass{FDrawer.XMoveStart(), FDrawer.PlatePresent, FDrawer.PlateBarcode};
  if (FDecodedPass != Pass) {
    FDecodedPass = Pass;
    const bool Decoded =
        Pass.Plate && !Pass.Barcode.empty() && !ReadsNothing && ReadingQuality() >= DecodeQuality;
    FLastRead = Decoded ? Pass.Barcode : "";
  }
  return FLastRead;
}

void TSimScanner::Register(const std::function<void(const std::string&, TSimHandler)>& Add) {
  Add("TModuleScanner.EnterTestMode", [this](const TLinkArgs&) {
    TestMode = true;
    return TSimAnswer{{}, ModeSwitchMs};
  });
  Add("TModuleScanner.ExitTestMode", [this](const TLinkArgs&) {
    TestMode = false;
    return TSimAnswer{{}, ModeSwitchMs};
  });
  Add("TModuleScanner.TestRead", [this](const TLinkArgs& Args) {
    const auto Mode = IntArg(Args, 0, "TestRead");
    TSimAnswer A;
    A.Duration = ReadMs;
    if (!TestMode) {
      A.Reply = ToLinkReply(TTestReadReply{}, {true, 5, "the scanner is not in test mode"});
    } else if (Mode != RatedTestRead) {
      A.Reply = ToLinkReply(TTestReadReply{},
                            {true, 6, "unknown test read mode " + std::to_string(Mode)});
    } else {
      A.Reply = ToLinkReply(TTestReadReply{TestRead()});
    }
    return A;
  });
  Add("TModuleScanner.GetLastRead", [this](const TLinkArgs&) {
    TSimAnswer A;
    A.Reply = ToLinkReply(TLastReadReply{LastRead()});
    A.Duration = QueryMs;
    return A;
  });
  Add("TModuleScanner.SoftwareRelease", [this](const TLinkArgs& Args) {
    const auto Item = IntArg(Args, 0, "SoftwareRelease");
    TSimAnswer A;
    A.Duration = QueryMs;
    if (Item != FirmwareReleaseItem) {
      A.Reply = ToLinkReply(TSoftwareReleaseReply{},
                            {true, 6, "unknown release item " + std::to_string(Item)});
    } else {
      A.Reply = ToLinkReply(TSoftwareReleaseReply{Release});
    }
    return A;
  });
}

}  // namespace solvane
