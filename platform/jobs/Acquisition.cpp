#include "platform/jobs/Acquisition.h"

#include <algorithm>

namespace solvane {

int TOrbCommon::GetNumberOfAcq(TEBlockType BlockType) {
  switch (BlockType) {
    case 1:
    case 2:
    case 4:
      return 384;
    case 3:
    case 5:
      return 96;
    default:
      return 0;
  }
}

TAcquisitionData::TAcquisitionData(int NumberOfAcq)
    : Readings(static_cast<std::size_t>(std::max(NumberOfAcq, 0)), 0) {}

}  // namespace solvane
