#include "engine/Catalogue.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "engine/InstrumentView.h"

namespace solvane::engine {

TCatalogue TCatalogue::Parse(const std::string& Json, const std::string& Origin) {
  TCatalogue C;
  try {
    const auto Doc = nlohmann::json::parse(Json);
    for (const auto& E : Doc.at("checks")) {
      TCatalogueEntry Entry;
      Entry.ClassName = E.at("class").get<std::string>();
      Entry.Number = E.at("number").get<int>();
      Entry.Title = E.at("title").get<std::string>();
      if (E.contains("fields")) {
        Entry.Fields = E.at("fields").get<std::vector<std::string>>();
      }
      if (E.contains("buttons")) {
        for (const auto& [Key, Label] : E.at("buttons").items()) {
          Entry.Buttons[std::stoi(Key)] = Label.get<std::string>();
        }
      }
      if (E.contains("instrument")) {
        Entry.Instrument = E.at("instrument").get<std::vector<std::string>>();
        for (const auto& Part : Entry.Instrument) {
          if (!IsInstrumentPart(Part)) {
            throw std::runtime_error(Entry.ClassName + ": no instrument part \"" + Part + "\"");
          }
        }
      }
      C.FEntries.push_back(std::move(Entry));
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
