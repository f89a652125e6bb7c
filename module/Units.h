#pragma once

// The module's units in its listing order, each class they make available beside
// its unit: the one table from which the registry (class lookup by name) and the
// package table (unit initialisation and finalisation) are both built. A unit
// with several classes has one row per class, its rows next to each other.

#include <array>
#include <cstddef>
#include <string_view>

#include "module/Registry.h"

#include "checks/camera/CheckCameraAndFilters.h"
#include "checks/camera/CheckCoverMarker.h"
#include "checks/camera/CheckHotPixels.h"
#include "checks/camera/MeasureNoise.h"
#include "checks/camera/ReadBiasValue.h"
#include "checks/camera/ReadFlatFieldParameter.h"
#include "checks/motion/AdjustBarcodeScanner.h"
#include "checks/motion/AdjustXLightBarrier.h"
#include "checks/motion/AdjustZLightBarrier.h"
#include "checks/motion/CheckDoorLock.h"
#include "checks/motion/CheckExtBarcodeScanner.h"
#include "checks/motion/CheckLEDs.h"
#include "checks/motion/CheckLoadButton.h"
#include "checks/motion/CheckMwpBarcode.h"
#include "checks/motion/CheckMwpLoading.h"
#include "checks/optics/CheckFilterDarkPosition.h"
#include "checks/optics/CheckFilterMotorConnection.h"
#include "checks/optics/CheckFilterNmValues.h"
#include "checks/optics/CheckFilterWheelResponseTime.h"
#include "checks/optics/CheckLamp.h"
#include "checks/optics/CheckLampStability.h"
#include "checks/optics/ExchangeFilter.h"
#include "checks/optics/ExchangeLamp.h"
#include "checks/refchannel/ExchangeReferenceChannel.h"
#include "checks/run/PerformRun.h"
#include "checks/run/PerformRunParameters.h"
#include "checks/thermal/BlockThermoCyclerDefinitions.h"
#include "checks/thermal/CheckBlockThermoCycler.h"
#include "checks/thermal/CheckCoverHeater.h"
#include "checks/thermal/CheckFans.h"
#include "checks/thermal/CheckPowerSupply.h"

namespace solvane {

struct TUnitClass {
  const char* Unit;
  const char* ClassName;
  TCheckFactory CreateCheck;    // set for checks
  TObjectFactory CreateObject;  // set for supporting classes
};

template <class TCheck>
constexpr TUnitClass CheckClass(const char* Unit, const char* ClassName) {
  return {Unit, ClassName, &MakeCheck<TCheck>, nullptr};
}
template <class TClass>
constexpr TUnitClass SupportingClass(const char* Unit, const char* ClassName) {
  return {Unit, ClassName, nullptr, &MakeObject<TClass>};
}

// A class is entered here when it is built, so the module lists exactly the
// classes that exist.
inline constexpr std::array ModuleClasses = {
    CheckClass<TCheckLamp>("CheckLamp", "TCheckLamp"),
    CheckClass<TReadFlatFieldParameter>("ReadFlatFieldParameter", "TReadFlatFieldParameter"),
    CheckClass<TCheckFilterWheelResponseTime>("CheckFilterWheelResponseTime",
                                              "TCheckFilterWheelResponseTime"),
    CheckClass<TExchangeFilter>("ExchangeFilter", "TExchangeFilter"),
    CheckClass<TPerformRun>("PerformRun", "TPerformRun"),
    SupportingClass<TPerformRunParameters>("PerformRunParameters", "TPerformRunParameters"),
    CheckClass<TCheckFilterNmValues>("CheckFilterNmValues", "TCheckFilterNmValues"),
    SupportingClass<TCheckFilterNmParameters>("CheckFilterNmValues", "TCheckFilterNmParameters"),
    SupportingClass<TCheckFilterNmResults>("CheckFilterNmValues", "TCheckFilterNmResults"),
    CheckClass<TCheckCameraAndFilters>("CheckCameraAndFilters", "TCheckCameraAndFilters"),
    CheckClass<TMeasureNoise>("MeasureNoise", "TMeasureNoise"),
    CheckClass<TReadBiasValue>("ReadBiasValue", "TReadBiasValue"),
    CheckClass<TCheckHotPixels>("CheckHotPixels", "TCheckHotPixels"),
    SupportingClass<THotPixelTTParameters>("CheckHotPixels", "THotPixelTTParameters"),
    CheckClass<TCheckCoverMarker>("CheckCoverMarker", "TCheckCoverMarker"),
    SupportingClass<TCheckCoverMarkerParameters>("CheckCoverMarker", "TCheckCoverMarkerParameters"),
    SupportingClass<TCheckCoverMarkerResults>("CheckCoverMarker", "TCheckCoverMarkerResults"),
    CheckClass<TCheckFilterDarkPosition>("CheckFilterDarkPosition", "TCheckFilterDarkPosition"),
    SupportingClass<TCheckFilterDarkPositionParameter>("CheckFilterDarkPosition",
                                                       "TCheckFilterDarkPositionParameter"),
    CheckClass<TExchangeReferenceChannel>("ExchangeReferenceChannel", "TExchangeReferenceChannel"),
    SupportingClass<TXmlFiltersDoc>("ExchangeReferenceChannel", "TXmlFiltersDoc"),
    CheckClass<TCheckPowerSupply>("CheckPowerSupply", "TCheckPowerSupply"),
    CheckClass<TCheckFilterMotorConnection>("CheckFilterMotorConnection",
                                            "TCheckFilterMotorConnection"),
    CheckClass<TCheckLampStability>("CheckLampStability", "TCheckLampStability"),
    CheckClass<TCheckLoadButton>("CheckLoadButton", "TCheckLoadButton"),
    CheckClass<TCheckLEDs>("CheckLEDs", "TCheckLEDs"),
    CheckClass<TCheckCoverHeater>("CheckCoverHeater", "TCheckCoverHeater"),
    CheckClass<TExchangeLamp>("ExchangeLamp", "TExchangeLamp"),
    CheckClass<TCheckBlockThermoCycler>("CheckBlockThermoCycler", "TCheckBlockThermoCycler"),
    SupportingClass<TCyclerCoverTTParameters>("BlockThermoCyclerDefinitions",
                                              "TCyclerCoverTTParameters"),
    SupportingClass<TCyclerCoverTTResults>("BlockThermoCyclerDefinitions", "TCyclerCoverTTResults"),
    SupportingClass<TCyclerCoverTTTemperatures>("BlockThermoCyclerDefinitions",
                                                "TCyclerCoverTTTemperatures"),
    CheckClass<TCheckDoorLock>("CheckDoorLock", "TCheckDoorLock"),
    CheckClass<TCheckMwpBarcode>("CheckMwpBarcode", "TCheckMwpBarcode"),
    CheckClass<TCheckExtBarcodeScanner>("CheckExtBarcodeScanner", "TCheckExtBarcodeScanner"),
    CheckClass<TAdjustBarcodeScanner>("AdjustBarcodeScanner", "TAdjustBarcodeScanner"),
    CheckClass<TCheckFans>("CheckFans", "TCheckFans"),
    CheckClass<TAdjustXLightBarrier>("AdjustXLightBarrier", "TAdjustXLightBarrier"),
    CheckClass<TCheckMwpLoading>("CheckMwpLoading", "TCheckMwpLoading"),
    CheckClass<TAdjustZLightBarrier>("AdjustZLightBarrier", "TAdjustZLightBarrier"),
};

// The module's own units, in listing order.
constexpr std::size_t ModuleUnitCount() {
  std::size_t Count = 0;
  for (std::size_t I = 0; I < ModuleClasses.size(); ++I) {
    if (I == 0 ||
        std::string_view(ModuleClasses[I].Unit) != std::string_view(ModuleClasses[I - 1].Unit)) {
      ++Count;
    }
  }
  return Count;
}

constexpr std::array<const char*, ModuleUnitCount()> ModuleUnits() {
  std::array<const char*, ModuleUnitCount()> Units{};
  std::size_t Next = 0;
  for (std::size_t I = 0; I < ModuleClasses.size(); ++I) {
    if (I == 0 ||
        std::string_view(ModuleClasses[I].Unit) != std::string_view(ModuleClasses[I - 1].Unit)) {
      Units[Next++] = ModuleClasses[I].Unit;
    }
  }
  return Units;
}

}  // namespace solvane
