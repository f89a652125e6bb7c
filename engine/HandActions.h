#pragma once

// What the engineer does by hand on the simulated instrument, written as tokens
// of the answers script ("plate:CODE", "door:open", ...). Each action names its
// prefix and is carried out on the simulator as soon as the script reaches it.

#include <functional>
#include <string>
#include <vector>

#include "sim/SimInstrument.h"

namespace solvane::engine {

struct THandAction {
  std::string Token;  // the exact token, or a prefix ending in ':' that takes an argument
  std::string Form;   // how the engineer writes it, e.g. "zscrew:N"
  // The instrument part it works on, as catalogue entries name the parts a check
  // involves: the action is offered for the checks that involve it.
  std::string Part;
  std::string Help;
  // Validates the argument (throws std::invalid_argument) or, with a simulator, performs it.
  std::function<void(const std::string& Argument, TSimInstrument* Sim)> Perform;
};

// Every hand action the host offers.
const std::vector<THandAction>& HandActions();
// The action a token names, or null.
const THandAction* FindHandAction(const std::string& Token, std::string& Argument);

// What the engineer did, in the past tense, for a record's token: "scanner:40"
// reads "aligned the scanner to read 40 %". Empty for a token that names no
// hand action or an argument the action does not take.
std::string HandActionDone(const std::string& Token);

}  // namespace solvane::engine
