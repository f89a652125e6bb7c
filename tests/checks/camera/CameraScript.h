#pragma once

// Scripted answers the camera check tests share: the instrument states, the
// software version and a filter set.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/instrument/Link.h"
#include "platform/instrument/Replies.h"
#include "platform/jobs/FlatField.h"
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

// The six flat-field parameters of each filter of a wheel as a table expects them.
inline std::vector<std::vector<std::int64_t>> ExpectedFlatField(TEFlatFieldType Type,
                                                                bool Excitation) {
  const TFlatFieldParameter Table(Type);
  std::vector<std::vector<std::int64_t>> Out(6);
  for (int F = 0; F < 6; ++F) {
    for (int P = 0; P < 6; ++P) {
      Out[static_cast<std::size_t>(F)].push_back(Table.Expected(Excitation, F, P));
    }
  }
  return Out;
}

// Six excitation and six emission filters; ExWaveLengths by position, the
// flat-field parameters of the extended table unless Ex/EmFlatField say otherwise.
struct TFilterScript {
  std::string Name = "VT730 II";
  std::vector<std::int64_t> ExWaveLengths{0, 470, 530, 560, 630, 690};
  std::vector<std::vector<std::int64_t>> ExFlatField = ExpectedFlatField(FlatFieldExtended, true);
  std::vector<std::vector<std::int64_t>> EmFlatField = ExpectedFlatField(FlatFieldExtended, false);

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
