#include "platform/jobs/Parameters.h"

#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/jobs/JobContext.h"

namespace solvane {

namespace {
std::string Plain(double V) {
  std::ostringstream Out;
  Out << V;
  return Out.str();
}
}  // namespace

std::unique_ptr<TParameter> TParameter::CreateParameter(std::string Name, double LowerLimit,
                                                        double UpperLimit, std::string Unit) {
  auto P = std::make_unique<TParameter>(TKey{});
  P->FName = std::move(Name);
  P->FLower = LowerLimit;
  P->FUpper = UpperLimit;
  P->FUnit = std::move(Unit);
  return P;
}

std::unique_ptr<TParameter> TParameter::CreateResult(std::string Name, double LowerLimit,
                                                     double UpperLimit, std::string Unit) {
  auto P = CreateParameter(std::move(Name), LowerLimit, UpperLimit, std::move(Unit));
  P->FResult = true;
  return P;
}

std::unique_ptr<TParameter> TParameter::CreateBooleanResult(std::string Name, std::string TrueText,
                                                            std::string FalseText) {
  auto P = CreateResult(std::move(Name), 0, 1, "");
  P->FBoolean = true;
  P->FTrueText = std::move(TrueText);
  P->FFalseText = std::move(FalseText);
  return P;
}

void TParameter::SetLimits(double Lower, double Upper) {
  FLower = Lower;
  FUpper = Upper;
}

bool TParameter::SetValue(double Value) {
  FValue = Value;
  return InLimits();
}

bool TParameter::InLimits() const {
  return FValue >= FLower && FValue <= FUpper;
}

std::string TParameter::Dump() const {
  if (FBoolean) {
    return FName + "=" + (FValue != 0 ? FTrueText : FFalseText);
  }
  std::string Text =
      FName + "=" + Plain(FValue) + " [" + Plain(FLower) + ".." + Plain(FUpper) + "]";
  if (!FUnit.empty()) {
    Text += " " + FUnit;
  }
  return Text;
}

TParameter& TParameterList::Add(std::unique_ptr<TParameter> Parameter) {
  FItems.push_back(std::move(Parameter));
  return *FItems.back();
}

TParameter* TParameterList::Find(const std::string& Name) const {
  for (const auto& P : FItems) {
    if (P->Name() == Name) {
      return P.get();
    }
  }
  return nullptr;
}

std::string TParameterList::Dump() const {
  std::string Text;
  for (std::size_t I = 0; I < FItems.size(); ++I) {
    Text += (I ? "\r\n" : "") + FItems[I]->Dump();
  }
  return Text;
}

bool TParameterHandler::LoadParameter(TParameter& Parameter) const {
  if (FStore == nullptr) {
    return false;
  }
  const auto Check = FStore->find(FCheckNumber);
  if (Check == FStore->end()) {
    return false;
  }
  const auto Entry = Check->second.find(Parameter.Name());
  if (Entry == Check->second.end()) {
    return false;
  }
  const TStoredParameter& S = Entry->second;
  Parameter.SetLimits(S.LowerLimit.value_or(Parameter.LowerLimit()),
                      S.UpperLimit.value_or(Parameter.UpperLimit()));
  if (S.Value) {
    Parameter.SetValue(*S.Value);
  }
  return true;
}

TParameterHandler::TParameterHandler(int CheckNumber, const TJobContext& Context)
    : TParameterHandler(CheckNumber, Context.ParameterStore) {}

namespace {

int CheckNumberOf(const std::string& Key, const std::string& Source) {
  int Number = 0;
  const char* End = Key.data() + Key.size();
  const auto [Ptr, Ec] = std::from_chars(Key.data(), End, Number);
  if (Key.empty() || Ec != std::errc() || Ptr != End || Number <= 0) {
    throw EParameterFileError(Source + ": \"" + Key + "\": expected a check number");
  }
  return Number;
}

std::optional<double> Limit(const nlohmann::json& Entry, const char* Key, const std::string& Path) {
  if (!Entry.contains(Key)) {
    return std::nullopt;
  }
  const nlohmann::json& V = Entry.at(Key);
  if (!V.is_number()) {
    throw EParameterFileError(Path + "." + Key + ": expected a number");
  }
  return V.get<double>();
}

TStoredParameter StoredParameterOf(const nlohmann::json& Entry, const std::string& Path) {
  if (!Entry.is_object()) {
    throw EParameterFileError(Path + ": expected an object with \"value\", \"lower\", \"upper\"");
  }
  for (const auto& [Key, Value] : Entry.items()) {
    if (Key != "value" && Key != "lower" && Key != "upper") {
      throw EParameterFileError(Path + "." + Key + ": unknown field (known: value, lower, upper)");
    }
  }
  TStoredParameter S{Limit(Entry, "value", Path), Limit(Entry, "lower", Path),
                     Limit(Entry, "upper", Path)};
  if (S.LowerLimit && S.UpperLimit && *S.LowerLimit > *S.UpperLimit) {
    throw EParameterFileError(Path + ": lower limit above upper limit");
  }
  return S;
}

}  // namespace

TParameterStore ParseParameterStore(const nlohmann::json& Document, const std::string& Source) {
  if (!Document.is_object()) {
    throw EParameterFileError(Source + ": expected an object keyed by check number");
  }
  TParameterStore Store;
  for (const auto& [Key, Check] : Document.items()) {
    if (Key == "description") {
      continue;
    }
    const int Number = CheckNumberOf(Key, Source);
    if (!Check.is_object()) {
      throw EParameterFileError(Source + ": " + Key +
                                ": expected an object keyed by parameter name");
    }
    auto& Parameters = Store[Number];
    for (const auto& [Name, Entry] : Check.items()) {
      Parameters[Name] = StoredParameterOf(Entry, Source + ": " + Key + "." + Name);
    }
  }
  return Store;
}

TParameterStore LoadParameterFile(const std::filesystem::path& File) {
  std::ifstream In(File);
  if (!In) {
    throw EParameterFileError(File.string() + ": cannot be read");
  }
  nlohmann::json Document;
  try {
    Document = nlohmann::json::parse(In);
  } catch (const nlohmann::json::exception& E) {
    // A number too large for a double is refused as out of range, not as a parse error.
    throw EParameterFileError(File.string() + ": not valid JSON: " + E.what());
  }
  return ParseParameterStore(Document, File.string());
}

}  // namespace solvane
