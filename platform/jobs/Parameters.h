#pragma once

// Test parameters and results: named values with a lower and an upper limit,
// grouped into parameter and result sets.

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/jobs/Subject.h"

namespace solvane {

struct TJobContext;

class TParameter : public TObject {
 public:
  // A test parameter, and a measured result; both start at value 0.
  static std::unique_ptr<TParameter> CreateParameter(std::string Name, double LowerLimit,
                                                     double UpperLimit, std::string Unit);
  static std::unique_ptr<TParameter> CreateResult(std::string Name, double LowerLimit,
                                                  double UpperLimit, std::string Unit);
  // A yes/no result shown with its two texts.
  static std::unique_ptr<TParameter> CreateBooleanResult(std::string Name, std::string TrueText,
                                                         std::string FalseText);

  std::string ClassName() const override { return "TParameter"; }

  const std::string& Name() const { return FName; }
  const std::string& Unit() const { return FUnit; }
  double LowerLimit() const { return FLower; }
  double UpperLimit() const { return FUpper; }
  void SetLimits(double Lower, double Upper);
  bool IsBoolean() const { return FBoolean; }
  bool IsResult() const { return FResult; }

  double GetValue() const { return FValue; }
  // Stores the value; true when it lies within the limits (inclusive).
  bool SetValue(double Value);
  bool InLimits() const;

  // "Name=value [lower..upper] unit", one line.
  std::string Dump() const;

  // Only the Create functions make parameters; the key keeps it so.
  class TKey {
    friend class TParameter;
    TKey() = default;
  };
  explicit TParameter(TKey) {}

 private:
  std::string FName;
  std::string FUnit;
  std::string FTrueText;
  std::string FFalseText;
  double FLower = 0;
  double FUpper = 0;
  double FValue = 0;
  bool FBoolean = false;
  bool FResult = false;
};

// Owns its parameters, in the order they were added.
class TParameterList : public TObject {
 public:
  std::string ClassName() const override { return "TParameterList"; }
  TParameter& Add(std::unique_ptr<TParameter> Parameter);
  TParameter* Find(const std::string& Name) const;
  std::size_t Count() const { return FItems.size(); }
  TParameter& Item(std::size_t Index) const { return *FItems.at(Index); }
  std::string Dump() const;

 private:
  std::vector<std::unique_ptr<TParameter>> FItems;
};

// Values and limits stored for the parameters of one check, keyed by parameter name.
struct TStoredParameter {
  std::optional<double> Value;
  std::optional<double> LowerLimit;
  std::optional<double> UpperLimit;
};
using TParameterStore = std::map<int, std::map<std::string, TStoredParameter>>;

// The test-parameter file is malformed; the message names the file and the field.
class EParameterFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The test-parameter file (data/parameters.json, documented in docs/parameters.md):
// check numbers, then parameter names, then "value", "lower" and "upper", each
// optional. Source names the file in messages. Throws EParameterFileError.
TParameterStore ParseParameterStore(const nlohmann::json& Document, const std::string& Source);
TParameterStore LoadParameterFile(const std::filesystem::path& File);

// Loads the stored values of a check's parameters (by check number). A parameter
// with nothing stored keeps what it was created with.
class TParameterHandler : public TObject {
 public:
  explicit TParameterHandler(int CheckNumber, const TParameterStore* Store = nullptr)
      : FCheckNumber(CheckNumber), FStore(Store) {}
  // Reads the store of the job context the check runs in.
  TParameterHandler(int CheckNumber, const TJobContext& Context);
  std::string ClassName() const override { return "TParameterHandler"; }

  // True when a stored entry was found and applied (limits replaced, then value).
  bool LoadParameter(TParameter& Parameter) const;

 private:
  int FCheckNumber;
  const TParameterStore* FStore;
};

// A parameter set. It holds the one handler of the set: a derived set loads its
// parameters through the inherited ParameterHandler and declares none of its own.
class TTestParameters : public TObject {
 public:
  // A set filled in code only: its handler finds no stored values.
  explicit TTestParameters(int CheckNumber = 0) : ParameterHandler(CheckNumber) {}
  // A set whose handler reads the test-parameter store of the job context.
  TTestParameters(int CheckNumber, const TJobContext& Context)
      : ParameterHandler(CheckNumber, Context) {}
  std::string ClassName() const override { return "TTestParameters"; }
  virtual bool ReadFromDB() { return false; }
  virtual bool ReadFromXml() { return false; }
  std::string Dump() const { return Parameters.Dump(); }

  TParameterHandler ParameterHandler;
  TParameterList Parameters;
};

class TTestResults : public TObject {
 public:
  std::string ClassName() const override { return "TTestResults"; }
  std::string Dump() const { return Results.Dump(); }

  std::string Name;
  TParameterList Results;
};

}  // namespace solvane
