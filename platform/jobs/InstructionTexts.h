#pragma once

// Instruction texts are data: a JSON file shipped with the module holds, for each
// check number, the numbered texts (0 to 10) that NotifyId shows.
//
//   { "1101": { "1": "Measuring the supply voltages ..." }, ... }

#include <filesystem>
#include <map>
#include <string>

namespace solvane {

class TInstructionTexts {
 public:
  TInstructionTexts() = default;

  // Throws std::runtime_error naming the file and the offending entry.
  static TInstructionTexts LoadFile(const std::filesystem::path& File);
  static TInstructionTexts Parse(const std::string& Json, const std::string& Origin = "texts");

  void Set(int CheckNumber, int Id, std::string Text);
  // The text, or a placeholder naming the missing entry.
  std::string Get(int CheckNumber, int Id) const;
  bool Has(int CheckNumber, int Id) const;

 private:
  std::map<std::pair<int, int>, std::string> FTexts;
};

// The texts of one check, as the check sees them.
class TInstructionTextHandler {
 public:
  TInstructionTextHandler(const TInstructionTexts& Texts, int CheckNumber)
      : FTexts(Texts), FCheckNumber(CheckNumber) {}
  std::string GetInstruction(int Id, bool Flag) const;

 private:
  const TInstructionTexts& FTexts;
  int FCheckNumber;
};

}  // namespace solvane
