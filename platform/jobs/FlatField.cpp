#include "platform/jobs/FlatField.h"

#include <stdexcept>

namespace solvane {

namespace {

using TTable = std::array<std::int32_t, TFlatFieldParameter::Count>;

// Rows of six: excitation filters 0 to 5, then emission filters 0 to 5. The
// first row holds the factory defaults of the basic parameters, which a
// calibrated instrument no longer has; the others the calibrated values each
// filter of the set is expected to carry.
// clang-format off
constexpr TTable BasicTable = {
    1000, 1000, 1000, 1000, 1000, 1000,  // excitation 0: the defaults
    1012, 988,  1005, 996,  1003, 999,   // excitation 1
    1018, 981,  1009, 993,  1006, 998,   // excitation 2
    1021, 977,  1011, 991,  1007, 997,   // excitation 3
    1026, 972,  1014, 988,  1009, 996,   // excitation 4
    1031, 966,  1017, 985,  1011, 995,   // excitation 5
    1000, 1000, 1000, 1000, 1000, 1000,  // emission 0: open
    1008, 992,  1004, 997,  1002, 1000,  // emission 1
    1011, 989,  1006, 995,  1003, 1000,  // emission 2
    1015, 985,  1008, 994,  1004, 999,   // emission 3
    1019, 982,  1010, 992,  1005, 999,   // emission 4
    1024, 977,  1012, 990,  1007, 998,   // emission 5
};

// The extended table corrects with all six parameters of every filter.
constexpr TTable ExtendedTable = {
    1000, 1000, 1000, 1000, 1000, 1000,  // excitation 0: the defaults
    1047, 962,  1021, 984,  1013, 1006,  // excitation 1
    1052, 955,  1026, 979,  1016, 1008,  // excitation 2
    1058, 949,  1030, 975,  1019, 1010,  // excitation 3
    1063, 944,  1034, 972,  1021, 1011,  // excitation 4
    1071, 936,  1039, 967,  1024, 1013,  // excitation 5
    1002, 998,  1001, 999,  1001, 1001,  // emission 0: open
    1033, 971,  1017, 988,  1009, 1004,  // emission 1
    1038, 966,  1020, 985,  1011, 1005,  // emission 2
    1042, 961,  1023, 982,  1013, 1006,  // emission 3
    1046, 957,  1026, 979,  1015, 1007,  // emission 4
    1051, 952,  1029, 976,  1017, 1008,  // emission 5
};
// clang-format on

}  // namespace

TFlatFieldParameter::TFlatFieldParameter(TEFlatFieldType Type) : FType(Type) {
  if (Type != FlatFieldBasic && Type != FlatFieldExtended) {
    throw std::invalid_argument("no flat-field table for type " +
                                std::to_string(static_cast<int>(Type)));
  }
  Values = Type == FlatFieldBasic ? BasicTable : ExtendedTable;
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
