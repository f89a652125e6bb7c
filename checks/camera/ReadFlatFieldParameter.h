#pragma once

// Reads the filter set from the instrument, traces every filter's six flat-field
// parameters and compares them with the expected values of the instrument's
// flat-field type.

#include <memory>
#include <string>

#include "platform/jobs/FlatField.h"
#include "platform/jobs/OrbCheckBase.h"

namespace solvane {

class TReadFlatFieldParameter : public TOrbCheckBase {
 public:
  // The filter set the extended flat-field table belongs to.
  static constexpr const char* ExtendedFilterSet = "VT730 II";

  TReadFlatFieldParameter(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TReadFlatFieldParameter"; }

  void ExecuteCheck() override;

  // True when every judged parameter equals its expected value.
  bool CheckParameterRange(const TOrbFilters& Filters);
  // " p1 p2 p3 p4 p5 p6".
  static std::string GetTraceMessage(const TOrbFilter& Filter);

  std::unique_ptr<TFlatFieldParameter> FlatFieldParameter;

 private:
  TEFlatFieldType FlatFieldTypeOfInstrument();
  // Compares one wheel's filters from FirstFilter on; true when all match.
  bool CompareWheel(const TOrbFilters& Filters, bool Excitation, int FirstFilter);

 protected:
  ~TReadFlatFieldParameter() override = default;
};

}  // namespace solvane
