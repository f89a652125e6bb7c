#pragma once

// The host's catalogue: each check's default number, its title (the job's name)
// and labels for its display fields and buttons. Data, not code.
//
// A display field is its label ("Readings"), or its label with a mark:
// {"label": "Block [°C]", "key_figure": true} for a field whose last value is a
// key figure of the check, a measurement a customer reads in the report's
// summary. Counters, identifiers and switches are not key figures.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace solvane::engine {

struct TCatalogueEntry {
  std::string ClassName;  // unit-qualified
  int Number = 0;
  std::string Title;
  // What the check is for, in a sentence: shown while it gives no instruction.
  std::string Purpose;
  // What the check's "module state" is the state of ("Drawer state").
  std::string ModuleStateLabel = "Module state";
  std::vector<std::string> Fields;     // labels of display fields 1..7
  std::set<int> KeyFigures;            // the display fields (from 1) marked key figures
  std::map<int, std::string> Buttons;  // labels of the engineer's buttons
  // Parts of the instrument the engineer watches during the check ("leds",
  // "magnet", "door", "drawer", "plate", "lamp"), shown beside the fields.
  std::vector<std::string> Instrument;
  // False for a service panel: a check whose procedure has no verdict of its
  // own and runs until the engineer ends it; the engineer then judges it.
  bool HasVerdict = true;
  // True for a check that guides an adjustment of the instrument: a value found
  // failed and then passed was adjusted.
  bool Adjusts = false;
  // True for a check whose figures depend on when the instrument is read (a
  // response time, a ramp, a position found while moving): the program's own
  // delays move them, so a run they moved too far gives no verdict.
  bool Timed = false;
};

class TCatalogue {
 public:
  static TCatalogue LoadFile(const std::filesystem::path& File);
  static TCatalogue Parse(const std::string& Json, const std::string& Origin);
  const TCatalogueEntry* Find(const std::string& ClassName) const;
  const TCatalogueEntry* FindNumber(int Number) const;
  // The names in the order of their check numbers; names without an entry
  // follow in the order given.
  std::vector<std::string> InNumberOrder(std::vector<std::string> ClassNames) const;
  const std::vector<TCatalogueEntry>& Entries() const { return FEntries; }

 private:
  std::vector<TCatalogueEntry> FEntries;
};

}  // namespace solvane::engine
