// solvane: loads the check module and lets a service engineer run its checks
// from a terminal, on the simulated instrument: one at a time, or a visit.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "checks/refchannel/RefChannelFileNames.h"
#include "engine/Answers.h"
#include "engine/CheckLookup.h"
#include "engine/FilesInUse.h"
#include "engine/FilterEditor.h"
#include "engine/HandActions.h"
#include "engine/ModuleLoader.h"
#include "engine/Visit.h"
#include "engine/VisitPlan.h"
#include "host/Display.h"
#include "host/HistoryCli.h"
#include "host/PanelLayout.h"
#include "host/RemoteInstrument.h"
#include "host/Session.h"
#include "platform/jobs/Files.h"
#include "platform/jobs/ProgramFiles.h"
#include "report/ReportCommand.h"
#include "server/ServeCommand.h"
#include "server/StationSet.h"

namespace fs = std::filesystem;
using namespace solvane;
using namespace solvane::engine;
using namespace solvane::host;

namespace {

constexpr const char* DriveInstrumentHelp =
    "Drive the instrument at URL (grpc://HOST:PORT or unix:PATH, e.g. one `solvane instrument "
    "serve` runs) instead of the simulator in this process";

// A number option from Low to High; "nan" and "inf" are no numbers for it.
CLI::Validator NumberFromTo(double Low, double High) {
  return CLI::Validator(
      [Low, High](std::string& Text) {
        double Value = 0;
        const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
        const bool Fits = Error == std::errc() && End == Text.data() + Text.size() &&
                          std::isfinite(Value) && Value >= Low && Value <= High;
        return Fits ? std::string()
                    : "expected a number from " + CLI::detail::to_string(Low) + " to " +
                          CLI::detail::to_string(High) + ", not " + Text;
      },
      "NUMBER");
}

fs::path ExecutableDir() {
  const fs::path Exe = RunningExecutable();
  return Exe.empty() ? fs::current_path() : Exe.parent_path();
}

fs::path DefaultModulePath() {
  if (const char* Env = std::getenv("SOLVANE_MODULE")) {
    return Env;
  }
  return ProgramFiles::Find(ExecutableDir(), "libsolvane.so", ProgramFiles::TPlace::Libraries);
}

fs::path DefaultDataDir() {
  if (const char* Env = std::getenv("SOLVANE_DATA")) {
    return Env;
  }
  return ProgramFiles::Find(ExecutableDir(), "data", ProgramFiles::TPlace::Data);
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

void AddTokenFileOption(CLI::App& Command, fs::path& TokenFile) {
  Command
      .add_option(std::string(TokenFileOption), TokenFile,
                  "The instrument's access token (default: " + DefaultTokenFile().string() + ")")
      ->option_text("FILE");
}

// The options of the bench and the terminal, shared by run and visit.
struct TBenchArgs {
  std::optional<std::string> ScenarioFile;
  std::optional<std::string> TimeScale;
  std::optional<std::uint64_t> Seed;
  std::optional<std::string> LocaleName;
  std::optional<std::string> InstrumentUrl;
  fs::path TokenFile = DefaultTokenFile();
  std::string TokenFileNamedBy{TokenFileOption};
  TTerminalOptions Terminal;
  bool NoPerformanceCounter = false;

  void Add(CLI::App& Command) {
    AddInstrument(Command);
    Command
        .add_option("--trace-level", Terminal.MinTraceLevel,
                    "Show traces of level N (0 to 999) and up (default 0; 50 values, 75 "
                    "warnings, 100 failures); trace:N changes it while a check runs")
        ->option_text("N")
        ->check(CLI::Range(0, 999));
    Command.add_flag("--plain", Terminal.Plain,
                     "One line per event instead of the live panel (the default when the output "
                     "is not a terminal or answers are given)");
  }

  // The instrument (the simulator in process by default) and its clock.
  void AddInstrument(CLI::App& Command) {
    Command.add_option("--instrument", InstrumentUrl, DriveInstrumentHelp)->option_text("URL");
    AddTokenFileOption(Command, TokenFile);
    AddSimulator(Command);
    Command
        .add_option("--locale", LocaleName,
                    "Number separators of locale L (default: the environment's LC_ALL, "
                    "LC_NUMERIC or LANG)")
        ->option_text("L");
    Command.add_flag("--no-performance-counter", NoPerformanceCounter,
                     "Run as on a platform without a high-resolution performance counter");
  }

  // The simulated instrument and its clock.
  void AddSimulator(CLI::App& Command) {
    Command
        .add_option("--scenario", ScenarioFile,
                    "State and faults of the simulated instrument (JSON; docs/scenarios.md)")
        ->option_text("FILE");
    Command
        .add_option("--time-scale", TimeScale,
                    "Run the clock X times faster (0.01 to 10000), or max for virtual time: no "
                    "wall time for waits")
        ->option_text("X|max")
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
    Command
        .add_option("--seed", Seed,
                    "Seed of the simulated instrument's noise (0 to 2^64-1; default 1, or the "
                    "scenario's)")
        ->option_text("N")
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
  }

  // Throws for an unknown locale.
  TBenchOptions Bench(const fs::path& DataDir) const {
    TBenchOptions Options;
    Options.ScenarioFile = ScenarioFile ? std::optional<fs::path>(*ScenarioFile) : std::nullopt;
    Options.Seed = Seed;
    Options.TimeScale = TimeScale ? TTimeScale::Parse(*TimeScale) : TTimeScale{};
    Options.DataDir = DataDir;
    Options.HighResolutionCounter = !NoPerformanceCounter;
    if (InstrumentUrl) {
      ConnectBench(Options, {*InstrumentUrl, TokenFile, TokenFileNamedBy}, TimeScale.has_value());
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
    return Options;
  }
};

// `solvane instrument serve`: the simulator as an instrument of its own.
struct TInstrumentArgs {
  CLI::App* Serve = nullptr;
  std::string Address = "127.0.0.1:0";
  fs::path TokenFile = DefaultTokenFile();
  TBenchArgs Simulator;
  CLI::App* Verify = nullptr;
  TInstrumentVerifyOptions Verifying;
};

// `solvane instrument verify URL`: the conformance run of a driver.
void AddVerifyCommand(CLI::App& Instrument, TInstrumentArgs& Args) {
  Args.Verify = Instrument.add_subcommand(
      "verify",
      "Check that the instrument driver at URL keeps the instrument contract: every command "
      "the checks send, with their arguments, and the link's promises; a line each");
  Args.Verify
      ->add_option("URL", Args.Verifying.Instrument.Url,
                   "The driver: grpc://HOST:PORT or unix:PATH")
      ->required();
  AddTokenFileOption(*Args.Verify, Args.Verifying.Instrument.TokenFile);
  Args.Verify->add_flag("--json", Args.Verifying.Json,
                        "Write the result as JSON: each promise, its verdict and what was seen");
  Args.Verify->add_flag("--yes", Args.Verifying.Yes,
                        "Go on without asking (the run moves and heats the instrument)");
  Args.Verify
      ->add_option("RESTART", Args.Verifying.Restart,
                   "After --: how the driver is restarted, a program and its arguments, run "
                   "without a shell while a command is under way (default: the restart is not "
                   "tried)")
      ->option_text("-- PROGRAM [ARG...]");
}

CLI::App* AddInstrumentCommand(CLI::App& App, TInstrumentArgs& Args) {
  auto* Command = App.add_subcommand(
      "instrument", "The simulated instrument as its own process, and the check of a driver");
  Command->require_subcommand(1);
  Args.Serve = Command->add_subcommand(
      "serve", "Serve the simulated instrument to one driving client at a time");
  Args.Serve
      ->add_option("--address", Args.Address,
                   "Where to listen: HOST:PORT (default 127.0.0.1:0: loopback, a free port), "
                   "or unix:PATH, a socket on this machine only you may connect to")
      ->option_text("HOST:PORT|unix:PATH");
  AddTokenFileOption(*Args.Serve, Args.TokenFile);
  Args.Simulator.AddSimulator(*Args.Serve);
  AddVerifyCommand(*Command, Args);
  return Command;
}

int RunInstrumentCommand(TCommon& Common, const TInstrumentArgs& Args) {
  if (*Args.Verify) {
    Common.Load();
    return VerifyInstrument(Args.Verifying, *Common.Module, Common.Catalogue, Common.DataDir,
                            std::cin, std::cout, std::cerr);
  }
  TInstrumentServeOptions Options;
  Options.Address = Args.Address;
  Options.TokenFile = Args.TokenFile;
  Options.ScenarioFile = Args.Simulator.ScenarioFile
                             ? std::optional<fs::path>(*Args.Simulator.ScenarioFile)
                             : std::nullopt;
  Options.Seed = Args.Simulator.Seed;
  Options.TimeScale =
      Args.Simulator.TimeScale ? TTimeScale::Parse(*Args.Simulator.TimeScale) : TTimeScale{};
  return ServeInstrument(Options, std::cout, std::cerr);
}

struct TListArgs {
  bool Long = false;
};

// With --long, number, title and class in aligned columns; where such a line
// would not fit the terminal, each check takes two, its class below.
int List(const TCommon& Common, const TListArgs& Args) {
  std::vector<std::string> Checks;
  for (const auto& C : Common.Module->Classes()) {
    if (C.IsCheck) {
      Checks.push_back(C.QualifiedName);
    }
  }
  struct TRow {
    std::string Number;
    std::string Title;
    std::string Name;
  };
  std::vector<TRow> Rows;
  std::size_t NumberWidth = 1;
  int TitleWidth = 1;
  int Widest = 0;
  for (auto& Name : Common.Catalogue.InNumberOrder(std::move(Checks))) {
    const TCatalogueEntry* Entry = Common.Catalogue.Find(Name);
    TRow Row{Entry ? std::to_string(Entry->Number) : "-", Entry ? Entry->Title : "-", Name};
    NumberWidth = std::max(NumberWidth, Row.Number.size());
    TitleWidth = std::max(TitleWidth, TextColumns(Row.Title));
    Widest = std::max(Widest, TextColumns(Row.Name));
    Rows.push_back(std::move(Row));
  }
  const int Width = static_cast<int>(NumberWidth) + 2 + TitleWidth + 2 + Widest;
  const bool OneLine = Width <= StdoutTerminalSize().Columns;
  const std::string Indent(NumberWidth + 2, ' ');
  for (const auto& R : Rows) {
    if (!Args.Long) {
      std::cout << R.Name << "\n";
      continue;
    }
    std::cout << std::string(NumberWidth - R.Number.size(), ' ') << R.Number << "  ";
    if (OneLine) {
      const auto Pad = static_cast<std::size_t>(TitleWidth - TextColumns(R.Title));
      std::cout << R.Title << std::string(Pad, ' ') << "  " << R.Name << "\n";
    } else {
      std::cout << R.Title << "\n" << Indent << R.Name << "\n";
    }
  }
  return 0;
}

struct TRunArgs {
  std::string ClassName;
  std::optional<int> Number;
  std::optional<std::string> AnswersText;
  std::optional<std::string> RecordFile;
  bool NoRecord = false;
  std::optional<int> Repeat;
  TBenchArgs Bench;
};

// The record must not be written over a file the run reads or the program has
// in use.
void RefuseToOverwrite(const fs::path& Record, const TCommon& Common, const TRunArgs& Args) {
  std::vector<fs::path> Inputs = {
      Common.ModulePath, Common.DataDir / "catalogue.json", Common.DataDir / "instructions.json",
      Common.DataDir / "parameters.json",
      RefChannelFiles::FolderFor(ExecutableDir() / "solvane") / RefChannelFiles::FileName("")};
  if (Args.Bench.ScenarioFile) {
    Inputs.emplace_back(*Args.Bench.ScenarioFile);
  }
  engine::RefuseToOverwrite(Record, Inputs);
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
  if (Args.RecordFile && Args.NoRecord) {
    throw EHostError("--record FILE keeps the record in FILE, --no-record keeps none: give one");
  }
  if (Args.RecordFile) {
    Options.RecordFile = fs::path(*Args.RecordFile);
    RefuseToOverwrite(*Options.RecordFile, Common, Args);
  }
  Options.KeepRecord = !Args.NoRecord;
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
  engine::TServiceParty Party;
  std::string Date;
  THistoryArgs History;
};

int Visit(const TCommon& Common, const TVisitArgs& Args) {
  TVisitOptions Options;
  Options.PlanFile = Args.PlanFile;
  const fs::path Folder = Args.Folder ? fs::path(*Args.Folder) : fs::path(DefaultVisitFolder());
  Options.Folder = Folder;
  Options.Bench = Args.Bench.Bench(Common.DataDir);
  Options.ScenarioFile = Options.Bench.ScenarioFile;
  Options.Seed = Options.Bench.Seed;
  if (Args.Bench.TimeScale || Args.Bench.InstrumentUrl) {
    Options.TimeScale = Options.Bench.TimeScale;  // an instrument of its own keeps its own
  }
  Options.Terminal = Args.Bench.Terminal;
  Options.Party = Args.Party;
  Options.Date = Args.Date;
  const int Exit = RunVisit(*Common.Module, Common.Catalogue, Options, std::cout);
  if (!Args.History.Off) {
    history::THistoryOptions Keep = Args.History.Options;
    Keep.Catalogue = Common.DataDir / "catalogue.json";
    // The history line names a store's path: folded at its separators, not mid-word.
    std::ostringstream Kept;
    history::KeepInHistory(Keep, Folder, Kept, std::cerr);
    std::cout << WrapColumns(Kept.str(), StdoutTerminalSize().Columns) << std::flush;
  }
  return Exit;
}

struct TServeArgs {
  std::string Listen = "127.0.0.1";
  int Port = 0;
  double GraceSeconds = 30;
  std::optional<std::string> Folder;
  TBenchArgs Bench;
  // `--instrument NAME=URL`, or a URL alone, once for each instrument.
  std::vector<std::string> Instruments;
  // `--instrument-token NAME=FILE`, once for each instrument with a token file of its own.
  std::vector<std::string> InstrumentTokens;
  THistoryArgs History;
};

// The bench options of the instrument Given: its address, and its own token
// file when one of Tokens names it (--token-file's otherwise).
TBenchArgs BenchOf(const TServeArgs& Args, const server::TInstrumentOption& Given,
                   const std::vector<server::TInstrumentToken>& Tokens) {
  TBenchArgs One = Args.Bench;
  One.InstrumentUrl = Given.Url;
  const auto Own = std::find_if(Tokens.begin(), Tokens.end(),
                                [&](const auto& Token) { return Token.Name == Given.Name; });
  if (Own != Tokens.end()) {
    One.TokenFile = Own->File;
    One.TokenFileNamedBy = std::string(server::InstrumentTokenOption) + " " + Given.Name + "=FILE";
  }
  return One;
}

// Each instrument of the station on a bench of its own, connected to it; the
// names and the token files' names are checked before any is.
std::vector<server::TServeInstrument> ServeInstruments(const TCommon& Common,
                                                       const TServeArgs& Args) {
  std::vector<server::TInstrumentOption> Named;
  std::vector<std::string> Names;
  for (const auto& Text : Args.Instruments) {
    Named.push_back(server::ParseInstrumentOption(Text));
    Names.push_back(Named.back().Name);
  }
  std::vector<server::TInstrumentToken> Tokens;
  for (const auto& Text : Args.InstrumentTokens) {
    Tokens.push_back(server::ParseInstrumentToken(Text));
  }
  for (const std::string& Problem :
       {server::NamesProblem(Names), server::TokensProblem(Tokens, Names)}) {
    if (!Problem.empty()) {
      throw EHostError(Problem);
    }
  }
  std::vector<server::TServeInstrument> Instruments;
  for (const auto& Given : Named) {
    try {
      Instruments.push_back({Given.Name, server::PlaceOf(Given.Url),
                             BenchOf(Args, Given, Tokens).Bench(Common.DataDir)});
    } catch (const EHostError& E) {
      throw EHostError("instrument " + Given.Name + ": " + E.what());
    }
  }
  return Instruments;
}

int Serve(const TCommon& Common, const TServeArgs& Args) {
  server::TServeOptions Options;
  Options.Listen = Args.Listen;
  Options.Port = Args.Port;
  Options.Grace = std::chrono::milliseconds(static_cast<long long>(Args.GraceSeconds * 1000));
  Options.Out = Args.Folder.value_or("");
  Options.Bench = Args.Bench.Bench(Common.DataDir);
  Options.Instruments = ServeInstruments(Common, Args);
  Options.TraceLevel = Args.Bench.Terminal.MinTraceLevel;
  if (!Args.History.Off) {
    Options.History = Args.History.Options;
  }
  return server::RunServe(*Common.Module, Common.Catalogue, Options, std::cout, std::cerr);
}

// A row of the inputs' help: the input and what it does, in a column; an input
// too long for the column has the description on the line below.
std::string HelpRow(const std::string& Input, const std::string& Meaning) {
  constexpr std::size_t Column = 20;
  if (Input.size() > Column) {
    return "  " + Input + "\n" + std::string(Column + 4, ' ') + Meaning + "\n";
  }
  return "  " + Input + std::string(Column - Input.size() + 2, ' ') + Meaning + "\n";
}

// How the program is used, for the top of "solvane help".
std::string ExamplesHelp() {
  return "Examples:\n" + HelpRow("solvane list --long", "every check with its number and title") +
         HelpRow("solvane run 1101",
                 "the power supply check, on the simulated instrument; its record kept in "
                 "run-<date>-<time>/") +
         HelpRow("solvane run 1103 --time-scale max",
                 "the cover heater, its waits passing in virtual time") +
         HelpRow("solvane visit PLAN.json --out visit-1",
                 "the checks of a visit plan, their records and report in visit-1") +
         HelpRow("solvane report visit-1 -o visit-1.html", "the report of that visit, again") +
         HelpRow("solvane serve", "the service station: the same checks in a browser") +
         HelpRow("solvane history list", "the instruments the service history knows") +
         HelpRow("solvane history fleet --due-within 2",
                 "every instrument due within two months, a failed last visit first") +
         "\n";
}

// What the engineer may type while a check runs, for "solvane help": each input once.
std::string InputsHelp() {
  std::string Text =
      "\nInputs: while a check runs, type one a line; --answers takes them comma-separated.\n" +
      HelpRow("next", "go on to the next step; also answers a check that polls for it") +
      HelpRow("yes, no", "answer a yes/no question; at the judgement question, judge the check") +
      HelpRow("5, 6, ...", "press the check's button with that number") +
      HelpRow("end",
              "end the check: it is told it is terminated, then ResetCheck brings the hardware "
              "to rest") +
      HelpRow("repeat",
              "run the check again on the same object: after its verdict, or at once while it "
              "waits for the engineer") +
      HelpRow("judge:yes|no|skip[:NOTE]",
              "judge a service panel (a check without a verdict of its own) once it is ended, "
              "with an optional note, e.g. judge:no:fan 1 rattles; skip alone skips it") +
      HelpRow("wait:S", "let S seconds of clock time pass (0 to 1000000), e.g. wait:30") +
      HelpRow("scan:CODE",
              "a barcode read with the external scanner in scanning mode; at the terminal the "
              "code alone does the same") +
      HelpRow("filter:exP.FIELD=N, filter:emP.FIELD=N",
              "change the excitation (ex) or emission (em) filter at wheel position P in the "
              "filter set the check showed; FIELD is " +
                  engine::FilterFieldsText(" or (ex only) ")) +
      HelpRow("filter:set.FIELD=N",
              "change a value of that filter set: " + engine::SetFieldsText(" or ")) +
      HelpRow("trace:N", "at the terminal: show traces of level N and up from now on") +
      HelpRow("page", "at the terminal: show the next lines of a table too long for the panel") +
      HelpRow("help", "at the terminal: list the inputs") +
      "By hand, on the simulated instrument (the prompt offers those that fit the check):\n";
  for (const auto& Action : HandActions()) {
    Text += HelpRow(Action.Form, Action.Help);
  }
  return Text;
}

// Help that reads well: the usage first, then what the command does, every
// line folded at blanks to the terminal's width.
class THelpFormatter final : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* App, std::string Name,
                        CLI::AppFormatMode Mode) const override {
    if (Mode == CLI::AppFormatMode::Sub) {
      return CLI::Formatter::make_help(App, std::move(Name), Mode);
    }
    return WrapColumns(make_usage(App, std::move(Name)) + "\n" + make_description(App) +
                           make_positionals(App) + make_groups(App, Mode) +
                           make_subcommands(App, Mode) + make_footer(App),
                       StdoutTerminalSize().Columns);
  }
};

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
  App.add_option("--module", Common.ModulePath,
                 "The check module to load (default: libsolvane.so beside the program, or "
                 "SOLVANE_MODULE)")
      ->option_text("FILE");
  App.add_option("--data", Common.DataDir,
                 "Folder of the instruction texts, the catalogue and the test parameters "
                 "(default: data beside the program, or SOLVANE_DATA)")
      ->option_text("DIR");
}

CLI::App* AddRunCommand(CLI::App& App, TRunArgs& Args) {
  auto* Command = App.add_subcommand("run", "Run one check on the instrument");
  Command
      ->add_option("NAME", Args.ClassName,
                   "The check, by its catalogue number (1101) or its unit-qualified class "
                   "(Checkpowersupply.TCheckPowerSupply), as solvane list --long shows them")
      ->option_text("NUMBER|CLASS")
      ->required();
  Command
      ->add_option("--number", Args.Number,
                   "The check number the check runs with (1 to 999999; default: the "
                   "catalogue's)")
      ->option_text("N")
      ->check(CLI::Range(1, 999999));
  Command
      ->add_option("--answers", Args.AnswersText,
                   "Run unattended on these inputs, comma-separated, e.g. \"wait:30,6,end\"; "
                   "solvane help lists every input")
      ->option_text("LIST");
  Command
      ->add_option("--record", Args.RecordFile,
                   "Write the record of the run (one JSON object per event) to FILE instead "
                   "of to a folder of its own, run-<date>-<time>/ in the current folder, "
                   "as every run keeps one; solvane report reads either")
      ->option_text("FILE");
  Command->add_flag("--no-record", Args.NoRecord, "Keep no record of the run");
  Command
      ->add_option("--repeat", Args.Repeat,
                   "Run the check N times (1 to 1000) on the same object, one run after the "
                   "other, unattended")
      ->option_text("N")
      ->check(CLI::Range(1, MaxRepeat));
  Args.Bench.Add(*Command);
  return Command;
}

// --engineer, --customer, --site: who the visit is for and by whom, as the report names them.
void AddPartyOptions(CLI::App& Command, engine::TServiceParty& Party, const std::string& Over) {
  Command.add_option("--engineer", Party.Engineer, "The service engineer's name" + Over)
      ->option_text("NAME");
  Command.add_option("--customer", Party.Customer, "The customer" + Over)->option_text("NAME");
  Command.add_option("--site", Party.Site, "Where the instrument stands" + Over)
      ->option_text("TEXT");
}

CLI::App* AddVisitCommand(CLI::App& App, TVisitArgs& Args) {
  auto* Command = App.add_subcommand("visit", "Run the checks of a visit plan on one instrument");
  Command->add_option("PLAN", Args.PlanFile, "The visit plan (JSON; docs/visits.md)")->required();
  Command->add_option("--out", Args.Folder, "The visit folder (default: visit-<date>-<time>)")
      ->option_text("DIR");
  AddPartyOptions(*Command, Args.Party, " (default: the plan's)");
  Command
      ->add_option("--date", Args.Date,
                   "Date the visit so instead of now (UTC, as 2026-03-15T09:00:00Z): a simulated "
                   "instrument's visits over months")
      ->option_text("WHEN")
      ->check(CLI::Validator(
          [](std::string& Text) {
            return IsUtcTimestamp(Text)
                       ? std::string()
                       : "expected a UTC moment as 2026-03-15T09:00:00Z, not " + Text;
          },
          "WHEN"));
  AddHistoryOption(*Command, Args.History, true);
  Args.Bench.Add(*Command);
  return Command;
}

CLI::App* AddServeCommand(CLI::App& App, TServeArgs& Args) {
  auto* Command = App.add_subcommand("serve", "Run the service station in a browser");
  Command->add_option("--port", Args.Port, "Port to listen on (default: a free one)")
      ->option_text("N")
      ->check(CLI::Range(0, 65535));
  Command
      ->add_option("--listen", Args.Listen,
                   "Address to listen on (default 127.0.0.1); any other opens the station to "
                   "the network")
      ->option_text("ADDRESS")
      ->check(CLI::Validator(server::ListenAddressProblem, "ADDRESS"));
  Command
      ->add_option("--grace", Args.GraceSeconds,
                   "Seconds (real time, 0 to 86400; default 30) a check runs on while no page "
                   "is open")
      ->option_text("S")
      ->check(NumberFromTo(0, 86400));
  Command
      ->add_option("--out", Args.Folder,
                   "Folder for the runs' records (default: station-<date>-<time>)")
      ->option_text("DIR");
  Args.Bench.AddInstrument(*Command);
  // The station drives several instruments: --instrument is repeatable here.
  Command->remove_option(Command->get_option("--instrument"));
  Command
      ->add_option("--instrument", Args.Instruments,
                   std::string(DriveInstrumentHelp) +
                       "; once for each instrument, each named (NAME: 1 to 32 letters, digits, "
                       "'-', '_', '.')")
      ->option_text("[NAME=]URL")
      ->check(CLI::Validator(server::InstrumentOptionProblem, "[NAME=]URL"));
  Command
      ->add_option(std::string(server::InstrumentTokenOption), Args.InstrumentTokens,
                   "The access token of the instrument NAME (as --instrument names it) in FILE "
                   "instead of --token-file's; once for each instrument with a token of its own")
      ->option_text("NAME=FILE")
      ->check(CLI::Validator(server::InstrumentTokenProblem, "NAME=FILE"));
  Command
      ->add_option("--trace-level", Args.Bench.Terminal.MinTraceLevel,
                   "The page shows traces of level N (0 to 999) and up at first (default 0)")
      ->option_text("N")
      ->check(CLI::Range(0, 999));
  AddHistoryOption(*Command, Args.History, true);
  return Command;
}

CLI::App* AddReportCommand(CLI::App& App, report::TReportOptions& Args) {
  auto* Command =
      App.add_subcommand("report", "Write the HTML report of a record or a visit folder");
  Command->add_option("INPUT", Args.Input, "A record, a folder of records or a visit folder")
      ->required();
  Command
      ->add_option("-o,--output", Args.Output,
                   std::string("The HTML file (default: ") + report::DefaultReportName + ")")
      ->option_text("FILE");
  AddPartyOptions(*Command, Args.Party, " (default: the visit's)");
  Command->add_flag("--traces", Args.Traces,
                    "Print each check's traces too (on screen they are always there, folded)");
  return Command;
}

// The program's own help, not that of the help command CLI11 would pick: with
// worked examples when asked for, on standard error when no command was given.
int ShowHelp(const CLI::App& App, bool Asked) {
  (Asked ? std::cout : std::cerr)
      << (Asked ? WrapColumns(ExamplesHelp(), StdoutTerminalSize().Columns) : "")
      << App.get_formatter()->make_help(&App, App.get_name(), CLI::AppFormatMode::Normal)
      << WrapColumns(InputsHelp(), StdoutTerminalSize().Columns);
  return Asked ? 0 : ExitError;
}

}  // namespace

int main(int argc, char** argv) {
  // Named, so that the help names the program and not the path it was started by.
  CLI::App App{
      "Runs the service checks of the instrument on the simulated instrument: one check, a "
      "visit of several, or the service station in a browser.",
      "solvane"};
  App.formatter(std::make_shared<THelpFormatter>());  // before the commands, which take it on
  App.require_subcommand(0, 1);
  // The program's options work after the subcommand too, as in "run NAME --data DIR".
  App.fallthrough();
  TCommon Common;
  bool ShowVersion = false;
  AddProgramOptions(App, Common, ShowVersion);

  TListArgs ListArgs;
  auto* ListCommand =
      App.add_subcommand("list", "List the checks the module registers, in check-number order");
  ListCommand->add_flag("--long", ListArgs.Long, "Show each check's number, title and class");
  TRunArgs RunArgs;
  AddRunCommand(App, RunArgs);

  TVisitArgs VisitArgs;
  auto* VisitCommand = AddVisitCommand(App, VisitArgs);
  auto* HelpCommand =
      App.add_subcommand("help", "Show this help and every input the engineer may type");
  report::TReportOptions ReportArgs;
  auto* ReportCommand = AddReportCommand(App, ReportArgs);
  TServeArgs ServeArgs;
  auto* ServeCommand = AddServeCommand(App, ServeArgs);
  THistoryArgs HistoryArgs;
  auto* HistoryCommand = AddHistoryCommand(App, HistoryArgs);
  TInstrumentArgs InstrumentArgs;
  auto* InstrumentCommand = AddInstrumentCommand(App, InstrumentArgs);

  try {
    App.parse(argc, argv);
  } catch (const CLI::ParseError& E) {
    const int Code = App.exit(E);
    return Code == 0 ? 0 : ExitError;
  }
  if (*HelpCommand || (!ShowVersion && App.get_subcommands().empty())) {
    return ShowHelp(App, HelpCommand->parsed());
  }
  if (*ReportCommand) {
    // A report needs the catalogue's labels only, not the module.
    ReportArgs.Catalogue = Common.DataDir / "catalogue.json";
    return report::RunReport(ReportArgs, std::cout, std::cerr);
  }
  if (*HistoryCommand) {
    return RunHistoryCommand(HistoryArgs, Common.DataDir / "catalogue.json", std::cout, std::cerr);
  }
  if (*InstrumentCommand) {
    try {
      return RunInstrumentCommand(Common, InstrumentArgs);
    } catch (const std::exception& E) {
      return Fail(E.what());
    }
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
