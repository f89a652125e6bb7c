#include "engine/Instrument.h"

#include <array>
#include <cmath>
#include <functional>
#include <utility>

#include "engine/Answers.h"
#include "engine/HandActions.h"
#include "engine/ModuleLoader.h"
#include "platform/jobs/Properties.h"
#include "sim/Scenario.h"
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

// How each part the engineer may be asked to look at shows on the simulator.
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
         return "lamp " + LampStateText(Sim.Model<TSimSystem>().LampStateNow());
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

void LoadScenario(TSimInstrument& Sim, const std::optional<std::filesystem::path>& File,
                  bool SeedGiven) {
  if (!File) {
    return;
  }
  nlohmann::json Scenario = LoadScenarioFile(*File);
  if (SeedGiven && Scenario.is_object()) {
    Scenario.erase("seed");  // the seed asked for wins over the scenario's
  }
  try {
    Sim.LoadScenario(Scenario);
  } catch (const EScenarioError& E) {
    throw EScenarioError(File->string() + ": " + E.what());
  }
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

std::string DescribeInstrument(const TInstrumentLook& Look,
                               const std::vector<std::string>& Wanted) {
  if (!Look.Unseen.empty()) {
    return Look.Unseen;
  }
  std::string Line;
  for (const auto& Part : Wanted) {
    const auto Shown = Look.Parts.find(Part);
    if (Shown != Look.Parts.end()) {
      Line += (Line.empty() ? "" : " | ") + Shown->second;
    }
  }
  return Line;
}

TRecordLine LookToJson(const TInstrumentLook& Look) {
  return {{"parts", Look.Parts},
          {"serial_number", Look.Identity.SerialNumber},
          {"software_version", Look.Identity.SoftwareVersion},
          {"block_type", Look.Identity.BlockType}};
}

TInstrumentLook LookFromJson(const TRecordLine& Json) {
  try {
    // An instrument that shows less (a real one may show nothing: {}) leaves the rest empty.
    TInstrumentLook Look;
    Look.Parts = Json.value("parts", std::map<std::string, std::string>{});
    Look.Identity.SerialNumber = Json.value("serial_number", std::string());
    Look.Identity.SoftwareVersion = Json.value("software_version", std::string());
    Look.Identity.BlockType = Json.value("block_type", 0);
    return Look;
  } catch (const nlohmann::json::exception& E) {
    throw EHostError(std::string("the instrument's view of itself does not fit: ") + E.what());
  }
}

TInstrumentLook LookAt(const TSimInstrument& Sim) {
  const auto Lock = Sim.Lock();
  TInstrumentLook Look;
  for (const auto& [Name, Describe] : Parts()) {
    Look.Parts[Name] = Describe(Sim);
  }
  const auto& System = Sim.Model<TSimSystem>();
  Look.Identity = {System.SerialNumber, System.SoftwareVersion, System.BlockType};
  return Look;
}

std::string DoByHand(IBenchInstrument& Instrument, const THandAction& Action,
                     const std::string& Argument, const std::string& Token) {
  try {
    Instrument.Hand(Action, Argument);
    return "done by hand: " + Token;
  } catch (const std::exception& E) {
    return "not done by hand: " + Token + ": " + E.what();
  }
}

TEmbeddedInstrument::TEmbeddedInstrument(IClock& Clock, std::optional<std::uint64_t> Seed,
                                         std::optional<std::filesystem::path> ScenarioFile)
    : FScenarioFile(std::move(ScenarioFile)), FSim(Clock, Seed.value_or(1)) {
  LoadScenario(FSim, FScenarioFile, Seed.has_value());
}

TRecordLine TEmbeddedInstrument::Account() {
  return InstrumentJson(FScenarioFile, FSim.Seed(), Look().Identity);
}

void TEmbeddedInstrument::Hand(const THandAction& Action, const std::string& Argument) {
  Action.Perform(Argument, &FSim);
}

}  // namespace solvane::engine
