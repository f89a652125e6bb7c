#include "sim/Scenario.h"

#include "platform/jobs/InputFile.h"

#include <cstdint>
#include <fstream>
#include <sstream>

namespace solvane {

TScenarioSection::TScenarioSection(const nlohmann::json& Object, std::string Path)
    : FObject(Object), FPath(std::move(Path)) {
  if (!FObject.is_object()) {
    throw EScenarioError((FPath.empty() ? std::string("scenario") : FPath) +
                         ": expected an object");
  }
}

std::string TScenarioSection::FieldPath(const std::string& Key) const {
  return FPath.empty() ? Key : FPath + "." + Key;
}

void TScenarioSection::OnlyKeys(std::initializer_list<const char*> Allowed) const {
  for (const auto& [Key, Value] : FObject.items()) {
    bool Known = false;
    for (const char* A : Allowed) {
      Known = Known || Key == A;
    }
    if (!Known) {
      std::string List;
      for (const char* A : Allowed) {
        List += (List.empty() ? "" : ", ") + std::string(A);
      }
      throw EScenarioError(FieldPath(Key) + ": unknown field (known: " + List + ")");
    }
  }
}

std::int64_t TScenarioSection::Int(const std::string& Key, std::int64_t Default) const {
  if (!Has(Key)) {
    return Default;
  }
  const auto& V = FObject.at(Key);
  if (!V.is_number_integer()) {
    throw EScenarioError(FieldPath(Key) + ": expected an integer");
  }
  if (V.is_number_unsigned() && V.get<std::uint64_t>() > std::uint64_t{INT64_MAX}) {
    throw EScenarioError(FieldPath(Key) + ": the integer is too large");
  }
  return V.get<std::int64_t>();
}

double TScenarioSection::Real(const std::string& Key, double Default) const {
  if (!Has(Key)) {
    return Default;
  }
  const auto& V = FObject.at(Key);
  if (!V.is_number()) {
    throw EScenarioError(FieldPath(Key) + ": expected a number");
  }
  return V.get<double>();
}

std::int64_t TScenarioSection::IntIn(const std::string& Key, std::int64_t Default, std::int64_t Min,
                                     std::int64_t Max) const {
  const std::int64_t V = Int(Key, Default);
  if (V < Min || V > Max) {
    throw EScenarioError(FieldPath(Key) + ": expected an integer from " + std::to_string(Min) +
                         " to " + std::to_string(Max) + ", found " + std::to_string(V));
  }
  return V;
}

double TScenarioSection::RealIn(const std::string& Key, double Default, double Min,
                                double Max) const {
  const double V = Real(Key, Default);
  if (!(V >= Min && V <= Max)) {
    std::ostringstream Text;
    Text << FieldPath(Key) << ": expected a number from " << Min << " to " << Max << ", found "
         << V;
    throw EScenarioError(Text.str());
  }
  return V;
}

bool TScenarioSection::Bool(const std::string& Key, bool Default) const {
  if (!Has(Key)) {
    return Default;
  }
  const auto& V = FObject.at(Key);
  if (!V.is_boolean()) {
    throw EScenarioError(FieldPath(Key) + ": expected true or false");
  }
  return V.get<bool>();
}

std::string TScenarioSection::Text(const std::string& Key, const std::string& Default) const {
  if (!Has(Key)) {
    return Default;
  }
  const auto& V = FObject.at(Key);
  if (!V.is_string()) {
    throw EScenarioError(FieldPath(Key) + ": expected a text");
  }
  return V.get<std::string>();
}

std::vector<std::int64_t> TScenarioSection::Ints(const std::string& Key,
                                                 std::vector<std::int64_t> Default,
                                                 std::size_t ExactSize) const {
  if (!Has(Key)) {
    return Default;
  }
  const auto& V = FObject.at(Key);
  if (!V.is_array()) {
    throw EScenarioError(FieldPath(Key) + ": expected a list of integers");
  }
  std::vector<std::int64_t> Values;
  for (std::size_t I = 0; I < V.size(); ++I) {
    if (!V[I].is_number_integer() ||
        (V[I].is_number_unsigned() && V[I].get<std::uint64_t>() > std::uint64_t{INT64_MAX})) {
      throw EScenarioError(FieldPath(Key) + "[" + std::to_string(I) + "]: expected an integer");
    }
    Values.push_back(V[I].get<std::int64_t>());
  }
  if (ExactSize != 0 && Values.size() != ExactSize) {
    throw EScenarioError(FieldPath(Key) + ": expected " + std::to_string(ExactSize) +
                         " values, found " + std::to_string(Values.size()));
  }
  return Values;
}

std::vector<std::int64_t> TScenarioSection::IntsIn(const std::string& Key,
                                                   std::vector<std::int64_t> Default,
                                                   std::size_t ExactSize, std::int64_t Min,
                                                   std::int64_t Max) const {
  auto Values = Ints(Key, std::move(Default), ExactSize);
  for (std::size_t I = 0; I < Values.size(); ++I) {
    if (Values[I] < Min || Values[I] > Max) {
      throw EScenarioError(FieldPath(Key) + "[" + std::to_string(I) +
                           "]: expected an integer from " + std::to_string(Min) + " to " +
                           std::to_string(Max) + ", found " + std::to_string(Values[I]));
    }
  }
  return Values;
}

TScenarioSection TScenarioSection::Section(const std::string& Key) const {
  return TScenarioSection(FObject.at(Key), FieldPath(Key));
}

nlohmann::json LoadScenarioFile(const std::filesystem::path& File) {
  std::string Why;
  const auto Text = ReadInputFile(File, MaxScenarioBytes, Why);
  if (!Text) {
    throw EScenarioError("the scenario " + File.string() + " " + Why);
  }
  try {
    return nlohmann::json::parse(*Text);
  } catch (const nlohmann::json::parse_error& E) {
    throw EScenarioError(File.string() + ": not valid JSON: " + E.what());
  }
}

}  // namespace solvane
