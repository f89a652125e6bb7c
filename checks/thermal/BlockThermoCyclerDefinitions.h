#pragma once

// The fixed test parameters of the thermal block and heated cover test: the
// temperature limits of the seven sensors, the block's targets and ramp rates,
// the block and cover type names, and a text dump of it all for the trace. Also
// the record of seven sensor temperatures the block check fills on every
// reading, and a small result record. Every value is built in.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/jobs/Subject.h"

namespace solvane {

// Seven sensor temperatures in 1/100 °C; a new object holds zeros.
class TCyclerCoverTTTemperatures : public TObject {
 public:
  std::string ClassName() const override { return "TCyclerCoverTTTemperatures"; }

  std::int32_t BlockTemp = 0;
  std::int32_t MonitorTemp1 = 0;
  std::int32_t MonitorTemp2 = 0;
  std::int32_t CoverTemp = 0;
  std::int32_t HeatsinkTemp1 = 0;
  std::int32_t HeatsinkTemp2 = 0;
  std::int32_t HeatsinkPCBTemp = 0;

  // The seven sensors in their order, for walking them all.
  using TSensor = std::int32_t TCyclerCoverTTTemperatures::*;
  static constexpr std::array<TSensor, 7> Sensors = {
      &TCyclerCoverTTTemperatures::BlockTemp,      &TCyclerCoverTTTemperatures::MonitorTemp1,
      &TCyclerCoverTTTemperatures::MonitorTemp2,   &TCyclerCoverTTTemperatures::CoverTemp,
      &TCyclerCoverTTTemperatures::HeatsinkTemp1,  &TCyclerCoverTTTemperatures::HeatsinkTemp2,
      &TCyclerCoverTTTemperatures::HeatsinkPCBTemp};
};

class TCyclerCoverTTResults : public TObject {
 public:
  std::string ClassName() const override { return "TCyclerCoverTTResults"; }

  // "CouldConnect=" followed by 1 or 0.
  std::string Dump() const;
  // Stores nothing.
  bool WriteToDB();

  bool CouldConnect = false;
};

class TCyclerCoverTTParameters : public TObject {
 public:
  TCyclerCoverTTParameters();
  ~TCyclerCoverTTParameters() override;
  TCyclerCoverTTParameters(const TCyclerCoverTTParameters&) = delete;
  TCyclerCoverTTParameters& operator=(const TCyclerCoverTTParameters&) = delete;

  std::string ClassName() const override { return "TCyclerCoverTTParameters"; }

  // Sets the built-in values; true (and Loaded) when the instrument type is "96" or "384".
  bool Init();
  // The whole set as text with CR LF line breaks, or "Parameters not loaded".
  std::string Dump() const;

  bool Loaded = false;
  std::string InstrumentType;
  std::string BlockType96;
  std::string CoverType96;
  std::string BlockType384;
  std::string CoverType384;
  std::unique_ptr<TCyclerCoverTTTemperatures> MinTemperatures;
  std::unique_ptr<TCyclerCoverTTTemperatures> MaxTemperatures;
  int CoverRamp = 0;
  int CoverTime = 0;
  int CoverTempDiff = 0;
  int CoverTempTol = 0;
  int BlockStartTemp = 0;  // 1/100 °C
  int BlockTopTemp = 0;    // 1/100 °C
  int BlockRamp384 = 0;
  int BlockRamp96 = 0;
  int BlockCoolRamp384 = 0;
  int BlockCoolRamp96 = 0;
  int BlockTime = 0;
  int BlockTempDiff = 0;
  int BlockTempTol = 0;
  int BlockRampOption = 0;
};

}  // namespace solvane
