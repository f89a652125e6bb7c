#include "engine/InstrumentView.h"

#include <array>
#include <cmath>
#include <functional>
#include <utility>

#include "platform/jobs/Properties.h"
#include "sim/SimDrawer.h"
#include "sim/SimScanner.h"
#include "sim/SimSystem.h"

namespace solvane::engine {

namespace {

std::string LedColour(int Code) {
  switch (Code) {
    case 1:
      return "green";
    case 2:
      return "red";
    case 5:
      return "orange";
    default:
      return "code " + std::to_string(Code);
  }
}

// Where X stands, by name where it is at one of the drawer's stations.
std::string DrawerAt(std::int64_t X) {
  if (X == TSimDrawer::NominalLBX) {
    return "in";
  }
  if (X == TSimDrawer::UnloadX) {
    return "open";
  }
  if (X == TSimDrawer::BarcodeX) {
    return "at the scanner";
  }
  return "X " + std::to_string(X);
}

using TDescribe = std::function<std::string(const TSimInstrument&)>;

const std::array<std::pair<const char*, TDescribe>, 8>& Parts() {
  static const std::array<std::pair<const char*, TDescribe>, 8> Table = {{
      {"leds",
       [](const TSimInstrument& Sim) {
         const auto& Leds = Sim.Model<TSimDrawer>().LedColors;
         return "LEDs " + LedColour(Leds[0]) + " / " + LedColour(Leds[1]);
       }},
      {"magnet",
       [](const TSimInstrument& Sim) {
         return std::string("magnet ") +
                (Sim.Model<TSimDrawer>().Magnet == 1 ? "locked" : "unlocked");
       }},
      {"door",
       [](const TSimInstrument& Sim) {
         return std::string("door ") +
                (Sim.Model<TSimDrawer>().DoorSwitch == 1 ? "closed" : "open");
       }},
      {"drawer",
       [](const TSimInstrument& Sim) {
         const auto& D = Sim.Model<TSimDrawer>();
         return "drawer " + DrawerAt(D.XPosition()) + ", press Z " + std::to_string(D.ZPosition());
       }},
      {"plate",
       [](const TSimInstrument& Sim) {
         const auto& D = Sim.Model<TSimDrawer>();
         if (!D.PlatePresent) {
           return std::string("no plate");
         }
         return D.PlateBarcode.empty() ? std::string("plate without barcode")
                                       : "plate " + D.PlateBarcode;
       }},
      {"lamp",
       [](const TSimInstrument& Sim) {
         return "lamp " + LampStateText(Sim.Model<TSimSystem>().LampState);
       }},
      {"block",
       [](const TSimInstrument& Sim) {
         return "block type " + std::to_string(Sim.Model<TSimSystem>().BlockType);
       }},
      {"scanner",
       [](const TSimInstrument& Sim) {
         const auto& S = Sim.Model<TSimScanner>();
         return "scanner aligned to " + std::to_string(std::lround(S.AlignedQuality)) + " %" +
                (S.TestMode ? ", test mode" : "");
       }},
  }};
  return Table;
}

}  // namespace

bool IsInstrumentPart(const std::string& Part) {
  for (const auto& [Name, Describe] : Parts()) {
    if (Part == Name) {
      return true;
    }
  }
  return false;
}

std::string DescribeInstrument(const TSimInstrument& Sim, const std::vector<std::string>& Wanted) {
  const auto Lock = Sim.Lock();
  std::string Line;
  for (const auto& Part : Wanted) {
    for (const auto& [Name, Describe] : Parts()) {
      if (Part == Name) {
        Line += (Line.empty() ? "" : " | ") + Describe(Sim);
      }
    }
  }
  return Line;
}

}  // namespace solvane::engine
