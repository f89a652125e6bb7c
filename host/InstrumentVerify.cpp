// `solvane instrument verify URL`: the conformance run of an instrument driver,
// a promise a line (or JSON), after the engineer agreed to what it will do.

#include <unistd.h>

#include <algorithm>
#include <istream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <string>

#include "engine/Outcome.h"
#include "host/CheckCommands.h"
#include "host/PanelLayout.h"
#include "host/RemoteInstrument.h"
#include "link/Conformance.h"
#include "link/Wire.h"

namespace solvane::host {

namespace {

namespace cf = conformance;

// Output lines are at most this wide, whatever the terminal.
constexpr int LineWidth = 80;
// The verdict's column: "not offered" and two blanks.
constexpr int VerdictWidth = 13;

// What the commands of a part do to the instrument, as the engineer is told
// before anything is sent: a command whose name begins with Prefix.
struct TDoing {
  const char* Prefix;
  const char* Words;
};

const TDoing Doings[] = {
    {"TModuleLoading.", "move the drawer in and out and press on the plate"},
    {"TCtrlDcMotors.Move", "move the drawer and the press"},
    {"TCtrlDcMotors.Init", "run the drawer's and the press's motors to their references"},
    {"TCtrlDcMotors.Set", "set the LEDs and the door magnet"},
    {"TCtrlBlockThermoCycler.ThermoBlockOn", "heat the block briefly"},
    {"TModuleBlockThermoCycler.CoverHeaterOn", "heat the cover briefly"},
    {"TCtrlBlockThermoCycler.SetFan", "run the fans"},
    {"TModuleLamp.", "switch the lamp on and off"},
    {"TCtrlDetectionControl.SetLamp", "switch the lamp on and off"},
    {"TCtrlDetectionControl.InitFilter", "turn the filter wheels"},
    {"TCtrlDetectionControl.MoveE", "turn the filter wheels"},
    {"TCtrlRawdataReduction.", "take images with the camera"},
    {"TModuleScanner.", "read with the barcode scanner"},
    {"TModuleRunSequencer.ExecuteRun", "run the checks' short test program on the block"},
};

// What the run may do to the instrument, as the checks' commands it may send
// say; last, whether it sends others that none of those words describe.
std::vector<std::string> WhatItDoes(const cf::TChecksSend& Sent) {
  std::vector<std::string> Out;
  bool Others = false;
  for (const auto& Command : Sent.Commands) {
    const auto Doing = std::find_if(std::begin(Doings), std::end(Doings), [&](const TDoing& D) {
      return Command.Command.starts_with(D.Prefix);
    });
    if (!cf::SendsWhenChecksDo(Command.Command)) {
      continue;
    }
    if (Doing == std::end(Doings)) {
      Others = true;
    } else if (std::find(Out.begin(), Out.end(), Doing->Words) == Out.end()) {
      Out.emplace_back(Doing->Words);
    }
  }
  if (Others) {
    Out.emplace_back("send the checks' other commands (reading its state, setting it up)");
  }
  return Out;
}

std::string Announcement(const std::string& Url, const cf::TChecksSend& Sent) {
  std::string Does;
  const auto Doing = WhatItDoes(Sent);
  for (std::size_t I = 0; I < Doing.size(); ++I) {
    Does += (I == 0 ? "" : I + 1 == Doing.size() ? " and " : ", ") + Doing[I];
  }
  return "solvane instrument verify drives the instrument at " + Url +
         " as the checks do, with their commands and arguments: it will " + Does +
         ". It sends nothing that changes what the instrument keeps (calibration data, "
         "counters, stored acquisitions) and leaves it at rest: block and cover heater off, "
         "motors stopped. Keep hands clear of the drawer while it runs.\n";
}

// Whether the engineer agrees; without a terminal nobody can, unless --yes said so.
bool Agreed(const TInstrumentVerifyOptions& Options, std::istream& In, std::ostream& Say,
            std::ostream& Err) {
  if (Options.Yes) {
    return true;
  }
  if (isatty(STDIN_FILENO) == 0) {
    Err << "solvane: instrument verify commands the instrument, and nobody at a terminal can "
           "agree to it: pass --yes to run it unattended\n";
    return false;
  }
  Say << "Go on? [yes | no] " << std::flush;
  std::string Answer;
  std::getline(In, Answer);
  if (Answer == "yes" || Answer == "y") {
    return true;
  }
  Err << "solvane: not verified: nothing was sent to the instrument\n";
  return false;
}

void Line(std::ostream& Out, const std::string& Text, int Indent) {
  for (const auto& Folded : FoldHanging(Text, LineWidth, Indent)) {
    Out << Folded << "\n";
  }
}

void WriteLines(const cf::TConformance& Result, const std::string& Url, std::ostream& Out) {
  const auto Contract = wire::ContractCommands();
  Line(Out,
       "The driver at " + Url + ": " + Result.Description + "; it offers " +
           (Result.Offers.empty() ? "every command of the contract"
                                  : std::to_string(Result.Offers.size()) + " of its " +
                                        std::to_string(Contract.size()) + " commands"),
       2);
  for (const auto& F : Result.Findings) {
    std::string Verdict = cf::VerdictName(F.Verdict);
    Verdict.resize(VerdictWidth, ' ');
    Line(Out, Verdict + F.Promise + ": " + F.Seen, VerdictWidth);
  }
  const std::size_t Checks = Result.ChecksAllowed.size() + Result.ChecksNotAllowed.size();
  Line(Out,
       "Checks the offered commands allow: " + std::to_string(Result.ChecksAllowed.size()) +
           " of " + std::to_string(Checks),
       2);
  for (const auto& [Check, Missing] : Result.ChecksNotAllowed) {
    std::string Needs;
    for (const auto& Command : Missing) {
      Needs += (Needs.empty() ? "" : ", ") + Command;
    }
    Line(Out, "  " + Check + " needs " + Needs, 4);
  }
  Out << (Result.Kept() ? "Every promise tried was kept.\n" : "A promise was broken.\n");
}

void WriteJson(const cf::TConformance& Result, const std::string& Url, std::ostream& Out) {
  nlohmann::ordered_json Promises = nlohmann::ordered_json::array();
  for (const auto& F : Result.Findings) {
    Promises.push_back(
        {{"promise", F.Promise}, {"verdict", cf::VerdictName(F.Verdict)}, {"seen", F.Seen}});
  }
  nlohmann::ordered_json NotAllowed = nlohmann::ordered_json::object();
  for (const auto& [Check, Missing] : Result.ChecksNotAllowed) {
    NotAllowed[Check] = Missing;
  }
  const nlohmann::ordered_json Json = {
      {"url", Url},
      {"description", Result.Description},
      {"offers", Result.Offers},
      {"kept", Result.Kept()},
      {"promises", Promises},
      {"checks", {{"allowed", Result.ChecksAllowed}, {"not_allowed", NotAllowed}}}};
  Out << Json.dump(2) << "\n";
}

}  // namespace

int VerifyInstrument(const TInstrumentVerifyOptions& Options, const engine::TLoadedModule& Module,
                     const engine::TCatalogue& Catalogue, const std::filesystem::path& Data,
                     std::istream& In, std::ostream& Out, std::ostream& Err) {
  std::ostream& Say = Options.Json ? Err : Out;
  cf::TDriver Driver{
      Options.Instrument.Url, {}, ClientName("solvane instrument verify"), Options.Restart};
  try {
    Driver.Token = ReadToken(Options.Instrument);
  } catch (const std::exception& E) {
    Err << "solvane: " << E.what() << "\n";
    return VerifyNotRun;
  }
  const cf::TChecksSend Sent = DryRunChecks(Module, Catalogue, Data);
  Say << WrapColumns(Announcement(Driver.Url, Sent), LineWidth) << std::flush;
  if (!Agreed(Options, In, Say, Err)) {
    return VerifyNotRun;
  }
  cf::TConformance Result;
  try {
    Result = cf::Verify(Driver, Sent);
  } catch (const cf::ENotReached& E) {
    Err << "solvane: " << E.what() << "\n";
    return VerifyNotRun;
  }
  if (Options.Json) {
    WriteJson(Result, Driver.Url, Out);
  } else {
    WriteLines(Result, Driver.Url, Out);
  }
  return Result.Kept() ? 0 : VerifyBroken;
}

}  // namespace solvane::host
