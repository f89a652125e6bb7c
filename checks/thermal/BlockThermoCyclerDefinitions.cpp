#include "checks/thermal/BlockThermoCyclerDefinitions.h"

#include <utility>

namespace solvane {

namespace {
constexpr const char* LineBreak = "\r\n";

// Dump labels of the seven sensors, in the order of TCyclerCoverTTTemperatures::Sensors.
constexpr std::array<const char*, 7> SensorLabels = {" Blocktemp:Min=",
                                                     " Überwachungstemp1:Min=",
                                                     " Überwachungstemp2:Min=",
                                                     " Deckeltemp:Min=",
                                                     " Kühlkörpertemp1:Min=",
                                                     " Kühlkörpertemp2:Min=",
                                                     " KühlkörpertempEloRack:Min="};
}  // namespace

std::string TCyclerCoverTTResults::Dump() const {
  return std::string("CouldConnect=") + (CouldConnect ? "1" : "0");
}

bool TCyclerCoverTTResults::WriteToDB() {
  return true;
}

TCyclerCoverTTParameters::TCyclerCoverTTParameters()
    : MinTemperatures(std::make_unique<TCyclerCoverTTTemperatures>()),
      MaxTemperatures(std::make_unique<TCyclerCoverTTTemperatures>()) {}

TCyclerCoverTTParameters::~TCyclerCoverTTParameters() {
  MinTemperatures.reset();
  MaxTemperatures.reset();
}

bool TCyclerCoverTTParameters::Init() {
  InstrumentType = "96";
  BlockType96 = "BT96TC5";
  CoverType96 = "CT96";
  BlockType384 = "BT384TC5";
  CoverType384 = "CT384";
  for (const auto Sensor : TCyclerCoverTTTemperatures::Sensors) {
    (*MinTemperatures).*Sensor = 1000;
    (*MaxTemperatures).*Sensor = 10000;
  }
  MaxTemperatures->CoverTemp = 11000;
  CoverRamp = 300;
  CoverTime = 60;
  CoverTempDiff = 1800;
  CoverTempTol = 200;
  BlockStartTemp = 4200;
  BlockTopTemp = 9500;
  BlockRamp384 = 4800;
  BlockRamp96 = 4400;
  BlockCoolRamp384 = 2000;
  BlockCoolRamp96 = 1500;
  BlockTime = 10;
  BlockTempDiff = 2500;
  BlockTempTol = 300;
  BlockRampOption = 0;
  if (InstrumentType == "96" || InstrumentType == "384") {
    Loaded = true;
    return true;
  }
  return false;
}

std::string TCyclerCoverTTParameters::Dump() const {
  if (!Loaded) {
    return "Parameters not loaded";
  }
  std::string Text = LineBreak;
  for (std::size_t I = 0; I < SensorLabels.size(); ++I) {
    const auto Sensor = TCyclerCoverTTTemperatures::Sensors[I];
    Text += SensorLabels[I] + std::to_string((*MinTemperatures).*Sensor) +
            ",Max=" + std::to_string((*MaxTemperatures).*Sensor) + LineBreak;
  }
  Text += " Gerätetyp: " + InstrumentType;
  const std::pair<const char*, std::string> Values[] = {
      {" Blocktyp  96:  ", BlockType96},
      {" Deckeltyp 96:  ", CoverType96},
      {" Blocktyp  384: ", BlockType384},
      {" Deckeltyp 384: ", CoverType384},
      {" Deckel Rampe:    ", std::to_string(CoverRamp)},
      {" Deckel Zeit:     ", std::to_string(CoverTime)},
      {" Deckel TempDiff: ", std::to_string(CoverTempDiff)},
      {" Deckel TempTol.: ", std::to_string(CoverTempTol)},
      {" Block Rampe 384: ", std::to_string(BlockRamp384)},
      {" Block Rampe 96: ", std::to_string(BlockRamp96)},
      {" Block Zeit:      ", std::to_string(BlockTime)},
      {" Block TempDiff:  ", std::to_string(BlockTempDiff)},
      {" Block TempTol.:  ", std::to_string(BlockTempTol)},
  };
  for (const auto& [Label, Value] : Values) {
    Text += LineBreak + std::string(Label) + Value;
  }
  return Text;
}

}  // namespace solvane
