#pragma once

// The engineer's copy of a filter set a check published: shown as a table, edited
// at the prompt or from an answers script with
//   filter:ex3.waveLength=475      (excitation filter at wheel position 3)
//   filter:em1.param2=1010         (emission filter at wheel position 1)
//   filter:set.fluorScalingFactor=1100
// and handed back to the check through a response that refers to it.

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/instrument/Response.h"
#include "platform/jobs/Filters.h"

namespace solvane::engine {

inline constexpr const char* FilterEditPrefix = "filter:";

class TFilterEditor {
 public:
  // Takes a copy of a published filter set (or of the edited set itself).
  void Keep(const TOrbFilters& Filters);
  bool HasFilters() const;
  // Applies one edit ("ex3.waveLength=475", without the prefix); throws
  // EAnswerError naming what is accepted. The edited set is then referred to by
  // Response().
  void Apply(const std::string& Edit);
  // The table of the set, one line per row.
  std::vector<std::string> Table() const;
  // The set as its object's lines, and every field by the names edits use:
  // {"ex": [{"position", "waveLength", ...}], "em": [...], "set": {...}}.
  std::vector<std::string> Lines() const;
  nlohmann::json Fields() const;
  // A response that refers to the edited set.
  TResponseObject* Response() { return &FResponse; }

 private:
  mutable std::mutex FMutex;
  std::optional<TOrbFilters> FFilters;
  TResponseObject FResponse;
};

// Every field of a filter set by the names edits use, as Fields() gives them.
nlohmann::json FilterSetFields(const TOrbFilters& Filters);

// Whether a token is a filter edit, and its edit text without the prefix.
bool IsFilterEdit(const std::string& Token);

// The edit's name of flat-field parameter Index (from 0): "param1" to "param6".
std::string FlatFieldParamName(int Index);
// Every field of a filter for the engineer to read: "waveLength, bandWidth, type,
// date, param1 to param6" and the excitation filters' own field after the joint.
std::string FilterFieldsText(const std::string& BeforeRefChannelFactor);
// The set's own fields, the last after BeforeLast (", " or " or ").
std::string SetFieldsText(const std::string& BeforeLast);

}  // namespace solvane::engine
