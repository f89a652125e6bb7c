#pragma once

// The expected flat-field parameters of an instrument's filter set: six per
// filter, for six excitation and six emission filters, by flat-field type.

#include <array>
#include <cstdint>
#include <string>

#include "platform/jobs/Subject.h"

namespace solvane {

enum TEFlatFieldType : int {
  FlatFieldBasic = 0,     // older software or another filter set
  FlatFieldExtended = 1,  // recent software with the filter set the extended table belongs to
};

class TFlatFieldParameter : public TObject {
 public:
  static constexpr std::size_t ParametersPerFilter = 6;
  static constexpr std::size_t FiltersPerWheel = 6;
  static constexpr std::size_t Count = 2 * FiltersPerWheel * ParametersPerFilter;

  // Throws std::invalid_argument for a type without a table.
  explicit TFlatFieldParameter(TEFlatFieldType Type);

  std::string ClassName() const override { return "TFlatFieldParameter"; }
  TEFlatFieldType Type() const { return FType; }

  // E[0] to E[71]: excitation filters 0 to 5, then emission filters 0 to 5, six
  // parameters each; E[0] to E[5] are the default values of the basic parameters.
  std::array<std::int32_t, Count> Values{};

  // The expected parameter (0 to 5) of an excitation or emission filter (0 to 5).
  std::int32_t Expected(bool Excitation, int Filter, int Parameter) const;

 private:
  TEFlatFieldType FType;
};

}  // namespace solvane
