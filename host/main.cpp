// solvane: loads the check module and lets a service engineer run its checks
// from a terminal, on the simulated instrument.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>

#include "host/Answers.h"
#include "host/Catalogue.h"
#include "host/ModuleLoader.h"
#include "host/Session.h"
#include "platform/jobs/DiagnosticJob.h"
#include "platform/jobs/NearNames.h"
#include "platform/sim/Scenario.h"
#include "report/ReportCommand.h"

namespace fs = std::filesystem;
using namespace solvane;
using namespace solvane::host;

namespace {

fs::path ExecutableDir() {
  std::error_code Ignored;
  const fs::path Exe = fs::read_symlink("/proc/self/exe", Ignored);
  return Exe.empty() ? fs::current_path() : Exe.parent_path();
}

fs::path DefaultModulePath() {
  if (const char* Env = std::getenv("SOLVANE_MODULE")) {
    return Env;
  }
  return ExecutableDir() / "libsolvane.so";
}

fs::path DefaultDataDir() {
  if (const char* Env = std::getenv("SOLVANE_DATA")) {
    return Env;
  }
  return ExecutableDir() / "data";
}

int Fail(const std::string& Message) {
  std::cerr << "solvane: " << Message << "\n";
  return ExitError;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App App{"Runs the service checks of the instrument, on the simulated instrument."};
  App.require_subcommand(1);
  fs::path ModulePath = DefaultModulePath();
  fs::path DataDir = DefaultDataDir();
  App.add_option("--module", ModulePath, "The check module to load")->capture_default_str();
  App.add_option("--data", DataDir, "Folder with the instruction texts and the catalogue")
      ->capture_default_str();

  auto* List = App.add_subcommand("list", "List the checks the module registers");
  bool Long = false;
  List->add_flag("--long", Long, "Show number, title and class");

  auto* Run = App.add_subcommand("run", "Run one check");
  std::string ClassName;
  std::optional<int> Number;
  std::optional<std::string> ScenarioFile;
  std::optional<std::string> AnswersText;
  std::optional<std::string> RecordFile;
  double TimeScale = 1.0;
  std::optional<std::string> LocaleName;
  int TraceLevel = 0;
  bool PlainOutput = false;
  Run->add_option("NAME", ClassName,
                  "Unit-qualified class, e.g. Checkpowersupply.TCheckPowerSupply")
      ->required();
  Run->add_option("--number", Number, "Check number (default: from the catalogue)");
  Run->add_option("--scenario", ScenarioFile, "Scenario file for the simulated instrument");
  Run->add_option("--answers", AnswersText,
                  "The engineer's inputs, comma-separated: next, yes, no, N, end, wait:S");
  Run->add_option("--record", RecordFile, "Write a record of the run (JSON Lines)");
  Run->add_option("--time-scale", TimeScale, "Run the clock this many times faster")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  Run->add_option("--locale", LocaleName, "Locale for number separators (default: environment)");
  Run->add_option("--trace-level", TraceLevel, "Show traces of this level and above")
      ->capture_default_str();
  Run->add_flag("--plain", PlainOutput, "One line per event instead of the live panel");
  bool NoPerformanceCounter = false;
  Run->add_flag("--no-performance-counter", NoPerformanceCounter,
                "Run as on a platform without a high-resolution performance counter");

  auto* Report =
      App.add_subcommand("report", "Write the HTML report of a record or a visit folder");
  report::TReportOptions ReportOptions;
  Report
      ->add_option("INPUT", ReportOptions.Input, "A record, a folder of records or a visit folder")
      ->required();
  Report->add_option("-o,--output", ReportOptions.Output, "The HTML file (default: report.html)");

  try {
    App.parse(argc, argv);
  } catch (const CLI::ParseError& E) {
    const int Code = App.exit(E);
    return Code == 0 ? 0 : ExitError;
  }

  if (*Report) {
    ReportOptions.Catalogue = DataDir / "catalogue.json";
    return report::RunReport(ReportOptions, std::cout, std::cerr);
  }

  std::unique_ptr<TLoadedModule> Module;
  TCatalogue Catalogue;
  try {
    Module = TLoadedModule::Load(ModulePath);
    Catalogue = TCatalogue::LoadFile(DataDir / "catalogue.json");
  } catch (const std::exception& E) {
    return Fail(E.what());
  }

  if (*List) {
    std::vector<std::string> Checks;
    for (const auto& C : Module->Classes()) {
      if (C.IsCheck) {
        Checks.push_back(C.QualifiedName);
      }
    }
    for (const auto& Name : Catalogue.InNumberOrder(std::move(Checks))) {
      if (!Long) {
        std::cout << Name << "\n";
        continue;
      }
      const TCatalogueEntry* Entry = Catalogue.Find(Name);
      std::cout << (Entry ? std::to_string(Entry->Number) : std::string("-")) << "\t"
                << (Entry ? Entry->Title : std::string("-")) << "\t" << Name << "\n";
    }
    return 0;
  }

  // run
  std::vector<std::string> Names;
  bool Known = false;
  bool IsCheck = false;
  for (const auto& C : Module->Classes()) {
    Names.push_back(C.QualifiedName);
    if (C.QualifiedName == ClassName) {
      Known = true;
      IsCheck = C.IsCheck;
    }
  }
  if (!Known) {
    std::string Message = "no check \"" + ClassName + "\" in the module";
    const auto Near = NearNames(ClassName, Names);
    if (!Near.empty()) {
      Message += "; did you mean";
      for (std::size_t I = 0; I < Near.size(); ++I) {
        Message += (I ? ", " : " ") + Near[I];
      }
      Message += "?";
    }
    return Fail(Message + " ('solvane list' shows them all)");
  }
  if (!IsCheck) {
    return Fail("\"" + ClassName + "\" is a supporting class, not a check");
  }

  TRunOptions Options;
  Options.ClassName = ClassName;
  const TCatalogueEntry* Entry = Catalogue.Find(ClassName);
  if (Number) {
    Options.Number = *Number;
  } else if (Entry != nullptr) {
    Options.Number = Entry->Number;
  } else {
    return Fail("the catalogue has no number for \"" + ClassName + "\"; give one with --number");
  }
  Options.Title = Entry != nullptr ? Entry->Title : ClassName;
  if (ScenarioFile) {
    Options.ScenarioFile = fs::path(*ScenarioFile);
  }
  if (RecordFile) {
    Options.RecordFile = fs::path(*RecordFile);
  }
  Options.TimeScale = TimeScale;
  Options.MinTraceLevel = TraceLevel;
  Options.DataDir = DataDir;
  Options.HighResolutionCounter = !NoPerformanceCounter;
  Options.Panel = !PlainOutput && isatty(STDOUT_FILENO) && !AnswersText;
  try {
    if (AnswersText) {
      Options.Answers = ParseAnswers(*AnswersText);
    }
    if (LocaleName) {
      Options.Locale = TNumberLocale::Named(*LocaleName);
      Options.LocaleName = *LocaleName;
    } else {
      Options.Locale = TNumberLocale::FromEnvironment();
      const char* Env = std::getenv("LC_ALL");
      Env = Env && *Env ? Env : std::getenv("LC_NUMERIC");
      Env = Env && *Env ? Env : std::getenv("LANG");
      Options.LocaleName = Env && *Env ? Env : "C";
    }
    return RunCheck(*Module, Options, Entry, std::cout);
  } catch (const std::exception& E) {
    return Fail(E.what());
  }
}
