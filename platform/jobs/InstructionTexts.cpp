#include "platform/jobs/InstructionTexts.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace solvane {

namespace {
int ParseKey(const std::string& Key, const std::string& What, const std::string& Origin) {
  std::size_t Used = 0;
  int Value = 0;
  try {
    Value = std::stoi(Key, &Used);
  } catch (const std::exception&) {
    Used = 0;
  }
  if (Used == 0 || Used != Key.size()) {
    throw std::runtime_error(Origin + ": " + What + " \"" + Key + "\" is not a number");
  }
  return Value;
}
}  // namespace

TInstructionTexts TInstructionTexts::Parse(const std::string& Json, const std::string& Origin) {
  nlohmann::json Doc;
  try {
    Doc = nlohmann::json::parse(Json);
  } catch (const nlohmann::json::exception& E) {
    throw std::runtime_error(Origin + ": not valid JSON: " + E.what());
  }
  if (!Doc.is_object()) {
    throw std::runtime_error(Origin + ": expected an object keyed by check number");
  }
  TInstructionTexts Texts;
  for (const auto& [CheckKey, Ids] : Doc.items()) {
    const int Check = ParseKey(CheckKey, "check number", Origin);
    if (!Ids.is_object()) {
      throw std::runtime_error(Origin + ": check " + CheckKey + ": expected an object keyed by id");
    }
    for (const auto& [IdKey, Text] : Ids.items()) {
      const int Id = ParseKey(IdKey, "instruction id", Origin + ": check " + CheckKey);
      if (!Text.is_string()) {
        throw std::runtime_error(Origin + ": check " + CheckKey + ", id " + IdKey +
                                 ": expected a text");
      }
      Texts.Set(Check, Id, Text.get<std::string>());
    }
  }
  return Texts;
}

TInstructionTexts TInstructionTexts::LoadFile(const std::filesystem::path& File) {
  std::ifstream In(File);
  if (!In) {
    throw std::runtime_error("cannot read instruction texts from " + File.string());
  }
  std::ostringstream Buffer;
  Buffer << In.rdbuf();
  return Parse(Buffer.str(), File.string());
}

void TInstructionTexts::Set(int CheckNumber, int Id, std::string Text) {
  FTexts[{CheckNumber, Id}] = std::move(Text);
}

bool TInstructionTexts::Has(int CheckNumber, int Id) const {
  return FTexts.count({CheckNumber, Id}) != 0;
}

std::string TInstructionTexts::Get(int CheckNumber, int Id) const {
  const auto It = FTexts.find({CheckNumber, Id});
  if (It == FTexts.end()) {
    return "[instruction " + std::to_string(Id) + " of check " + std::to_string(CheckNumber) +
           " is missing]";
  }
  return It->second;
}

std::string TInstructionTextHandler::GetInstruction(int Id, bool /*Flag*/) const {
  return FTexts.Get(FCheckNumber, Id);
}

}  // namespace solvane
