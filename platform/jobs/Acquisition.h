#pragma once

// Acquisition records of a run read back from the instrument, and the common
// figures of the instrument's block formats.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/instrument/Commands.h"
#include "platform/jobs/Subject.h"

namespace solvane {

class TOrbCommon {
 public:
  // Readings one acquisition carries for a block type: one per well (384 for block
  // types 1, 2 and 4, 96 for 3 and 5), 0 for a block type without a plate format.
  static int GetNumberOfAcq(TEBlockType BlockType);
};

// One acquisition read back from the instrument. The members come in the order
// the instrument's acquisition reply carries them (see AcquisitionReplyText);
// the run time is kept in whole seconds.
class TAcquisitionData : public TObject {
 public:
  // NumberOfAcq: readings per acquisition; Readings is sized to it, all 0.
  explicit TAcquisitionData(int NumberOfAcq);

  std::string ClassName() const override { return "TAcquisitionData"; }

  bool Valid = false;
  std::int32_t ProgramNumber = 0;
  std::int32_t CycleNumber = 0;
  std::string TimeStamp;
  std::int32_t SegmentNumber = 0;
  std::int32_t ChannelNumber = 0;
  std::int32_t ExcitationPosition = 0;
  std::int32_t EmissionPosition = 0;
  std::int32_t IntegrationTime = 0;
  std::int32_t RunTime = 0;    // seconds since the run started
  std::int32_t BlockTemp = 0;  // 1/100 °C
  std::int32_t CoverTemp = 0;  // 1/100 °C
  std::int32_t WellCount = 0;

  std::vector<std::int32_t> Readings;
};

}  // namespace solvane
