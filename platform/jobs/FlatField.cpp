#include "platform/jobs/FlatField.h"

#include <stdexcept>

namespace solvane {

namespace {
// Both tables expect the factory value for every parameter: filters leave the
// factory with 1000 in each of their six flat-field parameters.
constexpr std::int32_t FactoryValue = 1000;
}  // namespace

TFlatFieldParameter::TFlatFieldParameter(TEFlatFieldType Type) : FType(Type) {
  if (Type != FlatFieldBasic && Type != FlatFieldExtended) {
    throw std::invalid_argument("no flat-field table for type " +
                                std::to_string(static_cast<int>(Type)));
  }
  Values.fill(FactoryValue);
}

std::int32_t TFlatFieldParameter::Expected(bool Excitation, int Filter, int Parameter) const {
  if (Filter < 0 || Filter >= static_cast<int>(FiltersPerWheel) || Parameter < 0 ||
      Parameter >= static_cast<int>(ParametersPerFilter)) {
    throw std::out_of_range("flat-field parameter " + std::to_string(Parameter) + " of filter " +
                            std::to_string(Filter) + " is out of range");
  }
  const std::size_t Wheel = Excitation ? 0 : FiltersPerWheel;
  return Values[(Wheel + static_cast<std::size_t>(Filter)) * ParametersPerFilter +
                static_cast<std::size_t>(Parameter)];
}

}  // namespace solvane
