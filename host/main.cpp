// solvane: loads the check module and lets a service engineer run its checks
// from a terminal, on the simulated instrument: one at a time, or a visit.

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdlib>
#include <iostream>

#include "engine/Answers.h"
#include "engine/CheckLookup.h"
#include "engine/HandActions.h"
#include "engine/ModuleLoader.h"
#include "engine/VisitPlan.h"
#include "host/Session.h"
#include "report/ReportCommand.h"
#include "server/ServeCommand.h"

namespace fs = std::filesystem;
using namespace solvane;
using namespace solvane::engine;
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

// What every subcommand needs: the module and the catalogue.
struct TCommon {
  fs::path ModulePath = DefaultModulePath();
  fs::path DataDir = DefaultDataDir();
  std::unique_ptr<TLoadedModule> Module;
  TCatalogue Catalogue;

  void Load() {
    Module = TLoadedModule::Load(ModulePath);
    Catalogue = TCatalogue::LoadFile(DataDir / "catalogue.json");
  }
};

// The options of the bench and the terminal, shared by run and visit.
struct TBenchArgs {
  std::optional<std::string> ScenarioFile;
  std::optional<std::string> TimeScale;
  std::optional<std::uint64_t> Seed;
  std::optional<std::string> LocaleName;
  TTerminalOptions Terminal;
  bool NoPerformanceCounter = false;

  void Add(CLI::App& Command) {
    AddInstrument(Command);
    Command.add_option("--trace-level", Terminal.MinTraceLevel, "Show traces of this level and up")
        ->capture_default_str()
        ->check(CLI::Range(0, 999));
    Command.add_flag("--plain", Terminal.Plain, "One line per event instead of the live panel");
  }

  // The simulated instrument and its clock.
  void AddInstrument(CLI::App& Command) {
    Command.add_option("--scenario", ScenarioFile, "Scenario file for the simulated instrument");
    Command
        .add_option("--time-scale", TimeScale,
                    "Run the clock this many times faster, or \"max\" for virtual time")
        ->check(CLI::Validator(
            [](std::string& Text) {
              try {
                TTimeScale::Parse(Text);
                return std::string();
              } catch (const std::exception& E) {
                return std::string(E.what());
              }
            },
            "NUMBER|max"));
    Command.add_option("--seed", Seed, "Seed of the simulated instrument's noise (default 1)")
        ->check(CLI::Validator(
            [](std::string& Text) {
              std::uint64_t Value = 0;
              const auto [End, Error] =
                  std::from_chars(Text.data(), Text.data() + Text.size(), Value);
              return Error == std::errc() && End == Text.data() + Text.size()
                         ? std::string()
                         : std::string("the seed is a whole number from 0 to 2^64-1");
            },
            "SEED"));
    Command.add_option("--locale", LocaleName,
                       "Locale for number separators (default: environment)");
    Command.add_flag("--no-performance-counter", NoPerformanceCounter,
                     "Run as on a platform without a high-resolution performance counter");
  }

  // Throws for an unknown locale.
  TBenchOptions Bench(const fs::path& DataDir) const {
    TBenchOptions Options;
    Options.ScenarioFile = ScenarioFile ? std::optional<fs::path>(*ScenarioFile) : std::nullopt;
    Options.Seed = Seed;
    Options.TimeScale = TimeScale ? TTimeScale::Parse(*TimeScale) : TTimeScale{};
    Options.DataDir = DataDir;
    Options.HighResolutionCounter = !NoPerformanceCounter;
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
    return Options;
  }
};

struct TListArgs {
  bool Long = false;
};

int List(const TCommon& Common, const TListArgs& Args) {
  std::vector<std::string> Checks;
  for (const auto& C : Common.Module->Classes()) {
    if (C.IsCheck) {
      Checks.push_back(C.QualifiedName);
    }
  }
  for (const auto& Name : Common.Catalogue.InNumberOrder(std::move(Checks))) {
    if (!Args.Long) {
      std::cout << Name << "\n";
      continue;
    }
    const TCatalogueEntry* Entry = Common.Catalogue.Find(Name);
    std::cout << (Entry ? std::to_string(Entry->Number) : std::string("-")) << "\t"
              << (Entry ? Entry->Title : std::string("-")) << "\t" << Name << "\n";
  }
  return 0;
}

struct TRunArgs {
  std::string ClassName;
  std::optional<int> Number;
  std::optional<std::string> AnswersText;
  std::optional<std::string> RecordFile;
  std::optional<int> Repeat;
  TBenchArgs Bench;
};

// The record must not be written over a file the run reads.
void RefuseToOverwrite(const fs::path& Record, const TCommon& Common, const TRunArgs& Args) {
  std::vector<fs::path> Inputs = {Common.ModulePath, Common.DataDir / "catalogue.json",
                                  Common.DataDir / "instructions.json",
                                  Common.DataDir / "parameters.json"};
  if (Args.Bench.ScenarioFile) {
    Inputs.emplace_back(*Args.Bench.ScenarioFile);
  }
  for (const auto& Input : Inputs) {
    std::error_code Ignored;
    if (fs::equivalent(Record, Input, Ignored)) {
      throw EHostError("--record " + Record.string() + " would overwrite " + Input.string() +
                       ", which the run reads");
    }
  }
}

// The check named by class or by catalogue number, and the run's number.
TCheckChoice NamedCheck(const TCommon& Common, const TRunArgs& Args) {
  const auto Classes = Common.Module->Classes();
  if (!IsCheckNumber(Args.ClassName)) {
    return FindCheck(Classes, Common.Catalogue, Args.ClassName, Args.Number);
  }
  TCheckChoice Check = FindCheck(Classes, Common.Catalogue, std::stoi(Args.ClassName));
  Check.Number = Args.Number.value_or(Check.Number);
  return Check;
}

int Run(const TCommon& Common, const TRunArgs& Args) {
  TRunOptions Options;
  Options.Check = NamedCheck(Common, Args);
  if (const std::string Warning = NumberWarning(Options.Check); !Warning.empty()) {
    std::cerr << "solvane: warning: " << Warning << "\n";
  }
  if (Args.RecordFile) {
    Options.RecordFile = fs::path(*Args.RecordFile);
    RefuseToOverwrite(*Options.RecordFile, Common, Args);
  }
  if (Args.AnswersText) {
    Options.Answers = ParseAnswers(*Args.AnswersText);
  }
  Options.Terminal = Args.Bench.Terminal;
  Options.Bench = Args.Bench.Bench(Common.DataDir);
  Options.Repeat = Args.Repeat;
  return RunCheck(*Common.Module, Options, std::cout);
}

struct TVisitArgs {
  std::string PlanFile;
  std::optional<std::string> Folder;
  TBenchArgs Bench;
};

int Visit(const TCommon& Common, const TVisitArgs& Args) {
  TVisitOptions Options;
  Options.PlanFile = Args.PlanFile;
  Options.Folder = Args.Folder ? std::optional<fs::path>(*Args.Folder) : std::nullopt;
  Options.Bench = Args.Bench.Bench(Common.DataDir);
  Options.ScenarioFile = Options.Bench.ScenarioFile;
  Options.Seed = Options.Bench.Seed;
  if (Args.Bench.TimeScale) {
    Options.TimeScale = Options.Bench.TimeScale;
  }
  Options.Terminal = Args.Bench.Terminal;
  return RunVisit(*Common.Module, Common.Catalogue, Options, std::cout);
}

struct TServeArgs {
  std::string Listen = "127.0.0.1";
  int Port = 0;
  double GraceSeconds = 30;
  std::optional<std::string> Folder;
  TBenchArgs Bench;
};

int Serve(const TCommon& Common, const TServeArgs& Args) {
  server::TServeOptions Options;
  Options.Listen = Args.Listen;
  Options.Port = Args.Port;
  Options.Grace = std::chrono::milliseconds(static_cast<long long>(Args.GraceSeconds * 1000));
  Options.Out = Args.Folder.value_or("");
  Options.Bench = Args.Bench.Bench(Common.DataDir);
  Options.TraceLevel = Args.Bench.Terminal.MinTraceLevel;
  return server::RunServe(*Common.Module, Common.Catalogue, Options, std::cout);
}

// What the engineer may type while a check runs, for "solvane help".
std::string InputsHelp() {
  std::string Text =
      "\nWhile a check runs, type one input a line (or give them to --answers, comma-separated):\n"
      "  next                 go on to the next step\n"
      "  yes, no              answer a yes/no question\n"
      "  5, 6, ...            press the check's button with that number\n"
      "  end                  end the check; ResetCheck brings the hardware to rest\n"
      "  repeat               run the check again on the same object\n"
      "  judge:yes, judge:no, judge:skip (or yes, no, skip when asked)\n"
      "                       judge a service panel once it is ended; :NOTE adds a note\n"
      "  wait:S               let S seconds of clock time pass\n"
      "  scan:CODE            a barcode read with the external scanner\n"
      "  filter:exP.FIELD=N   change a value of the filter set the check showed\n"
      "  trace:N              show traces of level N and up (at the terminal)\n"
      "  help                 list these inputs (at the terminal)\n"
      "By hand, on the simulated instrument:\n";
  for (const auto& Action : HandActions()) {
    std::string Form = Action.Form;
    Form.resize(std::max<std::size_t>(Form.size(), 20), ' ');
    Text += "  " + Form + " " + Action.Help + "\n";
  }
  return Text;
}

int Version(const TCommon& Common) {
  std::cout << "solvane " << SOLVANE_VERSION << "\n";
  const auto Module = TLoadedModule::Load(Common.ModulePath);
  const auto& Id = Module->Identity();
  std::cout << "module " << Id.Name << ", file version " << Id.FileVersion << ", product version "
            << Id.ProductVersion << " (" << Common.ModulePath.string() << ")\n";
  return 0;
}

void AddProgramOptions(CLI::App& App, TCommon& Common, bool& ShowVersion) {
  App.add_flag("--version", ShowVersion, "Show the program's and the module's versions");
  App.add_option("--module", Common.ModulePath, "The check module to load")->capture_default_str();
  App.add_option("--data", Common.DataDir, "Folder with the instruction texts and the catalogue")
      ->capture_default_str();
}

CLI::App* AddVisitCommand(CLI::App& App, TVisitArgs& Args) {
  auto* Command = App.add_subcommand("visit", "Run the checks of a visit plan on one instrument");
  Command->add_option("PLAN", Args.PlanFile, "The visit plan (JSON)")->required();
  Command->add_option("--out", Args.Folder, "The visit folder (default: visit-<date>-<time>)");
  Args.Bench.Add(*Command);
  return Command;
}

CLI::App* AddServeCommand(CLI::App& App, TServeArgs& Args) {
  auto* Command = App.add_subcommand("serve", "Run the service station in a browser");
  Command->add_option("--port", Args.Port, "Port to listen on (default: a free one)")
      ->check(CLI::Range(0, 65535));
  Command
      ->add_option("--listen", Args.Listen,
                   "Address to listen on; anything but 127.0.0.1 opens the station to the "
                   "network")
      ->capture_default_str();
  Command
      ->add_option("--grace", Args.GraceSeconds,
                   "Seconds (real time) a check runs on while no page is open")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 86400.0));
  Command->add_option("--out", Args.Folder,
                      "Folder for the runs' records (default: station-<date>-<time>)");
  Args.Bench.AddInstrument(*Command);
  Command
      ->add_option("--trace-level", Args.Bench.Terminal.MinTraceLevel,
                   "The page shows traces of this level and up at first")
      ->capture_default_str()
      ->check(CLI::Range(0, 999));
  return Command;
}

CLI::App* AddReportCommand(CLI::App& App, report::TReportOptions& Args) {
  auto* Command =
      App.add_subcommand("report", "Write the HTML report of a record or a visit folder");
  Command->add_option("INPUT", Args.Input, "A record, a folder of records or a visit folder")
      ->required();
  Command->add_option("-o,--output", Args.Output, "The HTML file (default: report.html)");
  return Command;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App App{"Runs the service checks of the instrument, on the simulated instrument."};
  App.require_subcommand(0, 1);
  // The program's options work after the subcommand too, as in "run NAME --data DIR".
  App.fallthrough();
  TCommon Common;
  bool ShowVersion = false;
  AddProgramOptions(App, Common, ShowVersion);

  TListArgs ListArgs;
  auto* ListCommand = App.add_subcommand("list", "List the checks the module registers");
  ListCommand->add_flag("--long", ListArgs.Long, "Show number, title and class");

  TRunArgs RunArgs;
  auto* RunCommand = App.add_subcommand("run", "Run one check");
  RunCommand
      ->add_option("NAME", RunArgs.ClassName,
                   "Unit-qualified class, e.g. Checkpowersupply.TCheckPowerSupply")
      ->required();
  RunCommand->add_option("--number", RunArgs.Number, "Check number (default: from the catalogue)")
      ->check(CLI::Range(1, 999999));
  RunCommand->add_option("--answers", RunArgs.AnswersText,
                         "The engineer's inputs, comma-separated: next, yes, no, N, end, wait:S");
  RunCommand->add_option("--record", RunArgs.RecordFile, "Write a record of the run (JSON Lines)");
  RunCommand
      ->add_option("--repeat", RunArgs.Repeat,
                   "Run the check N times on the same object, one run after the other")
      ->check(CLI::Range(1, MaxRepeat));
  RunArgs.Bench.Add(*RunCommand);

  TVisitArgs VisitArgs;
  auto* VisitCommand = AddVisitCommand(App, VisitArgs);
  auto* HelpCommand = App.add_subcommand("help", "Show this help and the engineer's inputs");
  report::TReportOptions ReportArgs;
  auto* ReportCommand = AddReportCommand(App, ReportArgs);
  TServeArgs ServeArgs;
  auto* ServeCommand = AddServeCommand(App, ServeArgs);

  try {
    App.parse(argc, argv);
  } catch (const CLI::ParseError& E) {
    const int Code = App.exit(E);
    return Code == 0 ? 0 : ExitError;
  }
  if (*HelpCommand || (!ShowVersion && App.get_subcommands().empty())) {
    // The program's own help, not that of the help command CLI11 would pick.
    (App.get_subcommands().empty() ? std::cerr : std::cout)
        << App.get_formatter()->make_help(&App, App.get_name(), CLI::AppFormatMode::Normal)
        << InputsHelp();
    return App.get_subcommands().empty() ? ExitError : 0;
  }
  if (*ReportCommand) {
    // A report needs the catalogue's labels only, not the module.
    ReportArgs.Catalogue = Common.DataDir / "catalogue.json";
    return report::RunReport(ReportArgs, std::cout, std::cerr);
  }
  try {
    if (ShowVersion) {
      return Version(Common);
    }
    Common.Load();
    if (*ListCommand) {
      return List(Common, ListArgs);
    }
    if (*VisitCommand) {
      return Visit(Common, VisitArgs);
    }
    if (*ServeCommand) {
      return Serve(Common, ServeArgs);
    }
    return Run(Common, RunArgs);
  } catch (const std::exception& E) {
    return Fail(E.what());
  }
}
