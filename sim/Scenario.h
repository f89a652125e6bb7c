#pragma once

// Reading a scenario file: every failure names the field it is about
// ("camera.bias: expected an integer").

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace solvane {

class EScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One JSON object of a scenario with its path, for reading fields with clear errors.
class TScenarioSection {
 public:
  TScenarioSection(const nlohmann::json& Object, std::string Path);

  const std::string& Path() const { return FPath; }
  bool Has(const std::string& Key) const { return FObject.contains(Key); }
  // Refuses keys outside Allowed, naming the first unknown one.
  void OnlyKeys(std::initializer_list<const char*> Allowed) const;

  std::int64_t Int(const std::string& Key, std::int64_t Default) const;
  double Real(const std::string& Key, double Default) const;
  // The same, refusing a value outside Min to Max (both included) with a message
  // that names the field and the range.
  std::int64_t IntIn(const std::string& Key, std::int64_t Default, std::int64_t Min,
                     std::int64_t Max) const;
  double RealIn(const std::string& Key, double Default, double Min, double Max) const;
  bool Bool(const std::string& Key, bool Default) const;
  std::string Text(const std::string& Key, const std::string& Default) const;
  std::vector<std::int64_t> Ints(const std::string& Key, std::vector<std::int64_t> Default,
                                 std::size_t ExactSize = 0) const;
  // A list whose every value lies within Min to Max.
  std::vector<std::int64_t> IntsIn(const std::string& Key, std::vector<std::int64_t> Default,
                                   std::size_t ExactSize, std::int64_t Min, std::int64_t Max) const;
  TScenarioSection Section(const std::string& Key) const;
  const nlohmann::json& Raw(const std::string& Key) const { return FObject.at(Key); }
  std::string FieldPath(const std::string& Key) const;

 private:
  const nlohmann::json& FObject;
  std::string FPath;
};

// A scenario is a few kilobytes of settings; a file beyond this is no scenario.
inline constexpr std::uintmax_t MaxScenarioBytes = 1024 * 1024;

// Parses a scenario file, a regular file of at most MaxScenarioBytes; throws
// EScenarioError naming the file and the problem.
nlohmann::json LoadScenarioFile(const std::filesystem::path& File);

}  // namespace solvane
