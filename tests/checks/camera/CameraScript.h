#pragma once

// Scripted answers the camera check tests share: the instrument states, the
// software version and a filter set.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/instrument/Link.h"
#include "platform/instrument/Replies.h"
#include "tests/support/ScriptedLink.h"

namespace solvane::test {

inline TLinkReply States(std::uint8_t LoadingState, std::uint8_t BlockType = 1) {
  return ToLinkReply(TInstrumentStatesReply{}
                         .WithLoadingState(LoadingState)
                         .WithLampState(2)
                         .WithBlockType(BlockType));
}

inline TLinkReply Software(const std::string& Version) {
  return ToLinkReply(TSystemDataReply{150, Version});
}

// Six excitation and six emission filters; ExWaveLengths by position, every
// flat-field parameter FlatField unless Ex/EmFlatField give a filter's six.
struct TFilterScript {
  std::string Name = "VT730 II";
  std::vector<std::int64_t> ExWaveLengths{0, 470, 530, 560, 630, 690};
  std::vector<std::vector<std::int64_t>> ExFlatField =
      std::vector<std::vector<std::int64_t>>(6, std::vector<std::int64_t>(6, 1000));
  std::vector<std::vector<std::int64_t>> EmFlatField =
      std::vector<std::vector<std::int64_t>>(6, std::vector<std::int64_t>(6, 1000));

  TLinkReply Reply() const {
    std::vector<std::int64_t> Ex;
    std::vector<std::int64_t> Em;
    for (std::size_t I = 0; I < ExWaveLengths.size(); ++I) {
      Ex.insert(Ex.end(), {static_cast<std::int64_t>(I), ExWaveLengths[I], 20, 1, 20240115});
      Ex.insert(Ex.end(), ExFlatField[I].begin(), ExFlatField[I].end());
      Ex.push_back(1000);
    }
    for (std::size_t I = 0; I < EmFlatField.size(); ++I) {
      Em.insert(Em.end(), {static_cast<std::int64_t>(I), 500 + 20 * static_cast<std::int64_t>(I),
                           15, 1, 20240115});
      Em.insert(Em.end(), EmFlatField[I].begin(), EmFlatField[I].end());
    }
    return ToLinkReply(TFiltersReply{Name, Ex, Em, 2, 2, 5, 1000, 4500, 2});
  }
};

}  // namespace solvane::test
