#pragma once

// The instrument's filter set: excitation (EX) and emission (EM) filters by wheel
// position, with their flat-field parameters, and the set-wide values.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/jobs/Subject.h"

namespace solvane {

class TOrbFilter : public TObject {
 public:
  std::string ClassName() const override { return "TOrbFilter"; }
  // Index 0 to 5; throws std::out_of_range otherwise.
  std::int32_t GetFlatFieldParam(int Index) const;
  void SetFlatFieldParam(int Index, std::int32_t Value);

  std::string GroupName;
  std::int32_t Position = 0;
  std::int32_t BandWidth = 0;
  std::int32_t Date = 0;
  std::int32_t FilterType = 0;
  std::int32_t WaveLength = 0;

 private:
  std::array<std::int32_t, 6> FFlatField{};
};

class TOrbExFilter : public TOrbFilter {
 public:
  TOrbExFilter() { GroupName = "excitation"; }
  std::string ClassName() const override { return "TOrbExFilter"; }
  std::int32_t RefChannelFactor = 0;
};

class TOrbEmFilter : public TOrbFilter {
 public:
  TOrbEmFilter() { GroupName = "emission"; }
  std::string ClassName() const override { return "TOrbEmFilter"; }
};

class TOrbFilters : public TObject {
 public:
  std::string ClassName() const override { return "TOrbFilters"; }

  int ExFilterCount() const { return static_cast<int>(FEx.size()); }
  int EmFilterCount() const { return static_cast<int>(FEm.size()); }
  // Filters by index from 0; throw std::out_of_range beyond the count.
  TOrbExFilter& GetExFilter(int Index);
  TOrbEmFilter& GetEmFilter(int Index);
  const TOrbExFilter& GetExFilter(int Index) const;
  const TOrbEmFilter& GetEmFilter(int Index) const;
  // Replace (or, at index = count, append) the filter at an index.
  void SetExFilter(int Index, const TOrbExFilter& Filter);
  void SetEmFilter(int Index, const TOrbEmFilter& Filter);

  // Wheel position of the filter with this wavelength; -1 when there is none.
  int SearchExPosition(int WaveLength) const;
  int SearchEmPosition(int WaveLength) const;
  // Whether a filter with this wavelength is in the set.
  bool IsExFilter(int WaveLength) const;
  bool IsEmFilter(int WaveLength) const;

  std::string FilterSetName;
  std::int32_t CoverMarkerExPosition = 0;
  std::int32_t CoverMarkerEmPosition = 0;
  std::int32_t LampIntFilterPosition = 0;
  std::int32_t FluorScalingFactor = 0;
  std::int32_t LampMinIntensity = 0;
  std::int32_t EepromStructureType = 0;

 private:
  std::vector<TOrbExFilter> FEx;
  std::vector<TOrbEmFilter> FEm;
};

}  // namespace solvane
