#include "framework/Registry.h"

#include <cctype>
#include <stdexcept>

#include "platform/jobs/NearNames.h"

#include "checks/camera/ReadBiasValue.h"
#include "checks/motion/AdjustBarcodeScanner.h"
#include "checks/motion/AdjustXLightBarrier.h"
#include "checks/motion/AdjustZLightBarrier.h"
#include "checks/motion/CheckDoorLock.h"
#include "checks/motion/CheckExtBarcodeScanner.h"
#include "checks/motion/CheckLEDs.h"
#include "checks/motion/CheckLoadButton.h"
#include "checks/motion/CheckMwpBarcode.h"
#include "checks/motion/CheckMwpLoading.h"
#include "checks/optics/CheckFilterMotorConnection.h"
#include "checks/optics/CheckFilterNmValues.h"
#include "checks/optics/CheckFilterWheelResponseTime.h"
#include "checks/optics/CheckLamp.h"
#include "checks/optics/CheckLampStability.h"
#include "checks/optics/ExchangeFilter.h"
#include "checks/optics/ExchangeLamp.h"
#include "checks/thermal/BlockThermoCyclerDefinitions.h"
#include "checks/thermal/CheckBlockThermoCycler.h"
#include "checks/thermal/CheckCoverHeater.h"
#include "checks/thermal/CheckFans.h"
#include "checks/thermal/CheckPowerSupply.h"

namespace solvane {

void TCheckDeleter::operator()(TOrbCheckBase* Check) const {
  if (Check == nullptr) {
    return;
  }
  Check->Abort();
  std::default_delete<TOrbCheckBase>()(Check);
}

std::string TClassEntry::QualifiedName() const {
  std::string Name = Unit;
  for (std::size_t I = 0; I < Name.size(); ++I) {
    const auto C = static_cast<unsigned char>(Name[I]);
    Name[I] = static_cast<char>(I == 0 ? std::toupper(C) : std::tolower(C));
  }
  return Name + "." + ClassName;
}

TCheckRegistry::TCheckRegistry(std::vector<TClassEntry> Classes) : FClasses(std::move(Classes)) {}

// Each class is entered here when it is built, in the module's unit order.
const TCheckRegistry& TCheckRegistry::Module() {
  static const TCheckRegistry Registry({
      {"CheckLamp", "TCheckLamp", &MakeCheck<TCheckLamp>, nullptr},
      {"CheckFilterWheelResponseTime", "TCheckFilterWheelResponseTime",
       &MakeCheck<TCheckFilterWheelResponseTime>, nullptr},
      {"ExchangeFilter", "TExchangeFilter", &MakeCheck<TExchangeFilter>, nullptr},
      {"CheckFilterNmValues", "TCheckFilterNmValues", &MakeCheck<TCheckFilterNmValues>, nullptr},
      {"CheckFilterNmValues", "TCheckFilterNmParameters", nullptr,
       &MakeObject<TCheckFilterNmParameters>},
      {"CheckFilterNmValues", "TCheckFilterNmResults", nullptr, &MakeObject<TCheckFilterNmResults>},
      {"ReadBiasValue", "TReadBiasValue", &MakeCheck<TReadBiasValue>, nullptr},
      {"CheckPowerSupply", "TCheckPowerSupply", &MakeCheck<TCheckPowerSupply>, nullptr},
      {"CheckFilterMotorConnection", "TCheckFilterMotorConnection",
       &MakeCheck<TCheckFilterMotorConnection>, nullptr},
      {"CheckLampStability", "TCheckLampStability", &MakeCheck<TCheckLampStability>, nullptr},
      {"CheckLoadButton", "TCheckLoadButton", &MakeCheck<TCheckLoadButton>, nullptr},
      {"CheckLEDs", "TCheckLEDs", &MakeCheck<TCheckLEDs>, nullptr},
      {"CheckCoverHeater", "TCheckCoverHeater", &MakeCheck<TCheckCoverHeater>, nullptr},
      {"ExchangeLamp", "TExchangeLamp", &MakeCheck<TExchangeLamp>, nullptr},
      {"CheckBlockThermoCycler", "TCheckBlockThermoCycler", &MakeCheck<TCheckBlockThermoCycler>,
       nullptr},
      {"BlockThermoCyclerDefinitions", "TCyclerCoverTTParameters", nullptr,
       &MakeObject<TCyclerCoverTTParameters>},
      {"BlockThermoCyclerDefinitions", "TCyclerCoverTTResults", nullptr,
       &MakeObject<TCyclerCoverTTResults>},
      {"BlockThermoCyclerDefinitions", "TCyclerCoverTTTemperatures", nullptr,
       &MakeObject<TCyclerCoverTTTemperatures>},
      {"CheckDoorLock", "TCheckDoorLock", &MakeCheck<TCheckDoorLock>, nullptr},
      {"CheckMwpBarcode", "TCheckMwpBarcode", &MakeCheck<TCheckMwpBarcode>, nullptr},
      {"CheckExtBarcodeScanner", "TCheckExtBarcodeScanner", &MakeCheck<TCheckExtBarcodeScanner>,
       nullptr},
      {"AdjustBarcodeScanner", "TAdjustBarcodeScanner", &MakeCheck<TAdjustBarcodeScanner>, nullptr},
      {"CheckFans", "TCheckFans", &MakeCheck<TCheckFans>, nullptr},
      {"AdjustXLightBarrier", "TAdjustXLightBarrier", &MakeCheck<TAdjustXLightBarrier>, nullptr},
      {"CheckMwpLoading", "TCheckMwpLoading", &MakeCheck<TCheckMwpLoading>, nullptr},
      {"AdjustZLightBarrier", "TAdjustZLightBarrier", &MakeCheck<TAdjustZLightBarrier>, nullptr},
  });
  return Registry;
}

const TClassEntry* TCheckRegistry::Find(const std::string& QualifiedName) const {
  for (const auto& E : FClasses) {
    if (E.QualifiedName() == QualifiedName) {
      return &E;
    }
  }
  return nullptr;
}

std::vector<std::string> TCheckRegistry::Suggest(const std::string& Name, std::size_t Max) const {
  std::vector<std::string> Names;
  for (const auto& E : FClasses) {
    Names.push_back(E.QualifiedName());
  }
  return NearNames(Name, Names, Max);
}

TCheckPtr TCheckRegistry::CreateCheck(const std::string& QualifiedName, int Number,
                                      TJobContext& Context) const {
  const TClassEntry* E = Find(QualifiedName);
  if (E == nullptr) {
    throw std::invalid_argument("no class \"" + QualifiedName + "\" in this module");
  }
  if (!E->IsCheck()) {
    throw std::invalid_argument("\"" + QualifiedName + "\" is not a check");
  }
  return E->CreateCheck(Number, Context);
}

std::unique_ptr<TObject> TCheckRegistry::CreateObject(const std::string& QualifiedName) const {
  const TClassEntry* E = Find(QualifiedName);
  if (E == nullptr) {
    throw std::invalid_argument("no class \"" + QualifiedName + "\" in this module");
  }
  if (E->CreateObject == nullptr) {
    throw std::invalid_argument("\"" + QualifiedName + "\" is a check; create it with a number");
  }
  return E->CreateObject();
}

}  // namespace solvane
