#include "engine/Catalogue.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "engine/Instrument.h"

namespace solvane::engine {

namespace {

using TJson = nlohmann::json;

// A true-or-false member, Default when absent.
bool Flag(const TJson& E, const std::string& Where, const char* Name, bool Default) {
  if (!E.contains(Name)) {
    return Default;
  }
  if (!E[Name].is_boolean()) {
    throw std::runtime_error(Where + "." + Name + ": expected true or false");
  }
  return E[Name].get<bool>();
}

// A field of an entry, named in the message when it is missing or of the wrong kind.
const TJson& Field(const TJson& Entry, const std::string& Where, const char* Key) {
  if (!Entry.contains(Key)) {
    throw std::runtime_error(Where + "." + Key + ": missing");
  }
  return Entry[Key];
}

std::string Text(const TJson& Value, const std::string& Where) {
  if (!Value.is_string()) {
    throw std::runtime_error(Where + ": expected a text");
  }
  return Value.get<std::string>();
}

std::vector<std::string> Texts(const TJson& Value, const std::string& Where) {
  if (!Value.is_array()) {
    throw std::runtime_error(Where + ": expected a list of texts");
  }
  std::vector<std::string> Out;
  for (std::size_t I = 0; I < Value.size(); ++I) {
    Out.push_back(Text(Value[I], Where + "[" + std::to_string(I) + "]"));
  }
  return Out;
}

// The display fields' labels, each a text or an object with its label and mark;
// the fields marked key figures go into KeyFigures by number.
std::vector<std::string> Fields(const TJson& Value, const std::string& Where,
                                std::set<int>& KeyFigures) {
  if (!Value.is_array()) {
    throw std::runtime_error(Where + ": expected a list of fields");
  }
  std::vector<std::string> Labels;
  for (std::size_t I = 0; I < Value.size(); ++I) {
    const std::string At = Where + "[" + std::to_string(I) + "]";
    if (!Value[I].is_object()) {
      Labels.push_back(Text(Value[I], At));
      continue;
    }
    Labels.push_back(Text(Field(Value[I], At, "label"), At + ".label"));
    if (Flag(Value[I], At, "key_figure", false)) {
      KeyFigures.insert(static_cast<int>(I) + 1);
    }
  }
  return Labels;
}

std::map<int, std::string> Buttons(const TJson& Value, const std::string& Where) {
  if (!Value.is_object()) {
    throw std::runtime_error(Where + ": expected an object of button numbers and labels");
  }
  std::map<int, std::string> Out;
  for (const auto& [Key, Label] : Value.items()) {
    if (Key.empty() || Key.size() > 6 || Key.find_first_not_of("0123456789") != std::string::npos) {
      throw std::runtime_error(Where + "." + Key + ": a button is named by its number");
    }
    Out[std::stoi(Key)] = Text(Label, Where + "." + Key);
  }
  return Out;
}

TCatalogueEntry Entry(const TJson& E, const std::string& Where) {
  if (!E.is_object()) {
    throw std::runtime_error(Where + ": expected an object");
  }
  TCatalogueEntry Entry;
  Entry.ClassName = Text(Field(E, Where, "class"), Where + ".class");
  const TJson& Number = Field(E, Where, "number");
  if (!Number.is_number_integer() || Number.get<std::int64_t>() <= 0 ||
      Number.get<std::int64_t>() > 999999) {
    throw std::runtime_error(Where + ".number: expected a check number from 1 to 999999");
  }
  Entry.Number = Number.get<int>();
  Entry.Title = Text(Field(E, Where, "title"), Where + ".title");
  if (E.contains("purpose")) {
    Entry.Purpose = Text(E["purpose"], Where + ".purpose");
  }
  if (E.contains("module_state")) {
    Entry.ModuleStateLabel = Text(E["module_state"], Where + ".module_state");
  }
  if (E.contains("fields")) {
    Entry.Fields = Fields(E["fields"], Where + ".fields", Entry.KeyFigures);
  }
  if (E.contains("buttons")) {
    Entry.Buttons = Buttons(E["buttons"], Where + ".buttons");
  }
  Entry.HasVerdict = Flag(E, Where, "verdict", true);
  Entry.Adjusts = Flag(E, Where, "adjusts", false);
  Entry.Timed = Flag(E, Where, "timed", false);
  if (E.contains("instrument")) {
    Entry.Instrument = Texts(E["instrument"], Where + ".instrument");
    for (const auto& Part : Entry.Instrument) {
      if (!IsInstrumentPart(Part)) {
        throw std::runtime_error(Where + ".instrument: no instrument part \"" + Part + "\"");
      }
    }
  }
  return Entry;
}
}  // namespace

TCatalogue TCatalogue::Parse(const std::string& Json, const std::string& Origin) {
  TCatalogue C;
  try {
    TJson Doc;
    try {
      Doc = TJson::parse(Json);
    } catch (const TJson::parse_error& E) {
      throw std::runtime_error("not valid JSON (byte " + std::to_string(E.byte) + ")");
    }
    if (!Doc.is_object() || !Doc.contains("checks") || !Doc["checks"].is_array()) {
      throw std::runtime_error("checks: expected a list of checks");
    }
    for (std::size_t I = 0; I < Doc["checks"].size(); ++I) {
      C.FEntries.push_back(Entry(Doc["checks"][I], "checks[" + std::to_string(I) + "]"));
    }
  } catch (const std::exception& E) {
    throw std::runtime_error(Origin + ": malformed catalogue: " + E.what());
  }
  return C;
}

TCatalogue TCatalogue::LoadFile(const std::filesystem::path& File) {
  std::ifstream In(File);
  if (!In) {
    throw std::runtime_error("cannot read the check catalogue " + File.string());
  }
  std::ostringstream Buffer;
  Buffer << In.rdbuf();
  return Parse(Buffer.str(), File.string());
}

const TCatalogueEntry* TCatalogue::Find(const std::string& ClassName) const {
  for (const auto& E : FEntries) {
    if (E.ClassName == ClassName) {
      return &E;
    }
  }
  return nullptr;
}

const TCatalogueEntry* TCatalogue::FindNumber(int Number) const {
  for (const auto& E : FEntries) {
    if (E.Number == Number) {
      return &E;
    }
  }
  return nullptr;
}

std::vector<std::string> TCatalogue::InNumberOrder(std::vector<std::string> ClassNames) const {
  auto Key = [this](const std::string& Name) {
    const TCatalogueEntry* E = Find(Name);
    return E != nullptr ? std::optional<int>(E->Number) : std::nullopt;
  };
  std::stable_sort(ClassNames.begin(), ClassNames.end(),
                   [&](const std::string& A, const std::string& B) {
                     const auto KA = Key(A);
                     const auto KB = Key(B);
                     return KA && (!KB || *KA < *KB);
                   });
  return ClassNames;
}

}  // namespace solvane::engine
