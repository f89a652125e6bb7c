#pragma once

// The instrument a bench drives, wherever it is: the simulated instrument in
// this process, or an instrument behind a link to another process. Besides
// the command link, an instrument shows the engineer its parts (what a check
// relies on the engineer's eyes for) and, when simulated, lets the engineer's
// hand actions act on it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Recorder.h"
#include "platform/instrument/Link.h"
#include "platform/jobs/Clock.h"
#include "sim/SimInstrument.h"

namespace solvane::engine {

struct THandAction;

// What can be seen of the instrument now: a line per part ("door closed") by the
// part's name, and what the instrument says of itself.
struct TInstrumentLook {
  std::map<std::string, std::string> Parts;
  TInstrumentIdentity Identity;
  // Why nothing can be seen of it now (an instrument out of reach); empty when it can.
  std::string Unseen;
  bool operator==(const TInstrumentLook&) const = default;
};

// The parts a catalogue entry may name: "leds", "magnet", "door", "drawer",
// "plate", "lamp", "block", "scanner".
bool IsInstrumentPart(const std::string& Part);
// One line describing the parts, in the order given, e.g.
// "LEDs red / red | magnet locked | door closed".
std::string DescribeInstrument(const TInstrumentLook& Look, const std::vector<std::string>& Parts);

TRecordLine LookToJson(const TInstrumentLook& Look);
// Missing members stay empty; throws EHostError naming a member of the wrong kind.
TInstrumentLook LookFromJson(const TRecordLine& Json);
// What the simulated instrument shows: every part and its identity.
TInstrumentLook LookAt(const TSimInstrument& Sim);

class IBenchInstrument {
 public:
  virtual ~IBenchInstrument() = default;
  virtual IInstrumentLink& Link() = 0;
  // The record's "instrument" object: what it is and where, with its identity.
  virtual TRecordLine Account() = 0;
  // Carries out a hand action with its validated argument. Throws
  // std::invalid_argument for an argument the action refuses, EHostError when
  // the instrument cannot be handled so (a real one: the engineer's own hands).
  virtual void Hand(const THandAction& Action, const std::string& Argument) = 0;
  // Never fails: an instrument that cannot be seen says why in Unseen.
  virtual TInstrumentLook Look() = 0;
  // The most by which the link and the programs at its ends delayed one command
  // since the last call, in ms of instrument time. An instrument in this
  // process shares its clock with the checks: nothing comes between them.
  virtual double TakeDelay() { return 0; }
};

// Carries out a hand action on the instrument; the note the engineer sees:
// "done by hand: TOKEN", or why the instrument could not take it.
std::string DoByHand(IBenchInstrument& Instrument, const THandAction& Action,
                     const std::string& Argument, const std::string& Token);

// The simulated instrument in this process, on the bench's clock.
class TEmbeddedInstrument final : public IBenchInstrument {
 public:
  // Throws EScenarioError naming the file for a scenario it cannot apply.
  TEmbeddedInstrument(IClock& Clock, std::optional<std::uint64_t> Seed,
                      std::optional<std::filesystem::path> ScenarioFile);

  IInstrumentLink& Link() override { return FSim; }
  TRecordLine Account() override;
  void Hand(const THandAction& Action, const std::string& Argument) override;
  TInstrumentLook Look() override { return LookAt(FSim); }
  TSimInstrument& Sim() { return FSim; }

 private:
  std::optional<std::filesystem::path> FScenarioFile;
  TSimInstrument FSim;
};

}  // namespace solvane::engine
