#include "platform/jobs/Parameters.h"

#include <sstream>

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

}  // namespace solvane
