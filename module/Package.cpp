#include "module/Package.h"

#include <array>
#include <atomic>
#include <stdexcept>

#include "module/Units.h"

namespace solvane {

namespace {

// Units in the package table: the required module first, then the module's own
// units in its listing order, then the module unit.
constexpr auto UnitNames = [] {
  constexpr auto Own = ModuleUnits();
  std::array<const char*, Own.size() + 2> Names{};
  Names.front() = "Kerrow";
  for (std::size_t I = 0; I < Own.size(); ++I) {
    Names[I + 1] = Own[I];
  }
  Names.back() = "Solvane";
  return Names;
}();
constexpr std::size_t UnitCount = UnitNames.size();

std::array<std::atomic<int>, UnitCount> Counters{};

template <std::size_t I>
void InitUnit() {
  Counters[I].fetch_sub(1);
}
template <std::size_t I>
void FinalizeUnit() {
  Counters[I].fetch_add(1);
}

template <std::size_t... I>
constexpr std::array<SolvanePackageUnit, UnitCount> MakeUnits(std::index_sequence<I...>) {
  return {SolvanePackageUnit{UnitNames[I], &InitUnit<I>, &FinalizeUnit<I>}...};
}

const std::array<SolvanePackageUnit, UnitCount> Units =
    MakeUnits(std::make_index_sequence<UnitCount>{});

}  // namespace

const SolvaneModuleIdentity& ModuleIdentity() {
  static const SolvaneModuleIdentity Identity{"Solvane", "Diagnostic Checks", "1.5.0.801",
                                              "1.5.0.0801"};
  return Identity;
}

const SolvanePackageInfoTable& PackageInfoTable() {
  static const SolvanePackageInfoTable Table{static_cast<int>(UnitCount), Units.data()};
  return Table;
}

int UnitInitCounter(const std::string& Unit) {
  for (std::size_t I = 0; I < UnitCount; ++I) {
    if (Unit == UnitNames[I]) {
      return Counters[I].load();
    }
  }
  throw std::invalid_argument("no unit \"" + Unit + "\" in the package");
}

std::vector<std::string> PackageUnits() {
  return {UnitNames.begin(), UnitNames.end()};
}

}  // namespace solvane
