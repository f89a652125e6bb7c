#include "tools/faultmatrix/Runs.h"

#include <csignal>
#include <fstream>

#include "tools/faultmatrix/ProcessRun.h"

namespace solvane::faultmatrix {

namespace fs = std::filesystem;

std::vector<nlohmann::json> ReadRecord(const fs::path& File) {
  std::vector<nlohmann::json> Lines;
  std::ifstream In(File);
  for (std::string Line; std::getline(In, Line);) {
    Lines.push_back(nlohmann::json::parse(Line, nullptr, false));
  }
  return Lines;
}

std::vector<std::string> ListChecks(const TSetup& Setup) {
  const fs::path Out = Setup.Work / "list.txt";
  const auto End = RunProcess(Setup.Program, {"list"}, Out.string(), Setup.Guard);
  if (End.Exit != 0) {
    throw std::runtime_error("solvane list failed");
  }
  std::vector<std::string> Checks;
  std::ifstream In(Out);
  for (std::string Line; std::getline(In, Line);) {
    Checks.push_back(Line);
  }
  return Checks;
}

TRunEnd RunCheck(const TSetup& Setup, const TCheckScript& Script, const nlohmann::json& Scenario,
                 const std::string& Name, bool Signalled) {
  const fs::path Base = Setup.Work / Name;
  std::ofstream(Base.string() + ".scenario.json") << Scenario.dump(1);
  std::vector<std::string> Args = {"run",
                                   Script.ClassName,
                                   "--time-scale",
                                   Signalled ? "1" : "max",
                                   "--plain",
                                   "--scenario",
                                   Base.string() + ".scenario.json",
                                   "--record",
                                   Base.string() + ".jsonl"};
  if (Script.Answers) {
    Args.insert(Args.end(), {"--answers", *Script.Answers});
  }
  const auto End = RunProcess(Setup.Program, Args, Base.string() + ".log", Setup.Guard,
                              Signalled ? SignalAfter(SIGTERM, SignalAt) : TMeanwhile());
  return {End.Exit, End.Signal, End.HangGuard, ReadRecord(Base.string() + ".jsonl")};
}

TCheckScript ScriptOf(const std::map<std::string, TCheckScript>& Scripts,
                      const std::string& ClassName) {
  if (const auto It = Scripts.find(ClassName); It != Scripts.end()) {
    return It->second;
  }
  TCheckScript Script;
  Script.ClassName = ClassName;
  return Script;
}

}  // namespace solvane::faultmatrix
