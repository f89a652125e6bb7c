#pragma once

// Expects a scenario to be refused with a message naming what is wrong.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "sim/Scenario.h"
#include "sim/SimInstrument.h"

namespace solvane::test {

// Loads Json into Sim; fails unless it is refused with an error containing Message.
inline void ExpectScenarioRefused(TSimInstrument& Sim, const std::string& Json,
                                  const std::string& Message) {
  try {
    Sim.LoadScenario(nlohmann::json::parse(Json));
    ADD_FAILURE() << Json << " was accepted";
  } catch (const EScenarioError& E) {
    EXPECT_THAT(E.what(), ::testing::HasSubstr(Message)) << Json;
  }
}

}  // namespace solvane::test
