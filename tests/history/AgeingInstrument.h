#pragma once

// An instrument that ages visit after visit, as history entries: its lamp dims
// toward its lower limit, its filter wheel slows toward its upper limit, its
// supply holds steady but for one visit where it failed, and its lamp state is
// a word, not a number.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "history/History.h"
#include "history/Trend.h"
#include "tests/history/FakeHistory.h"

namespace solvane::history::test {

inline constexpr double FirstVisitDay = 20458;  // 2026-01-05
inline constexpr double LampLow = 500;
inline constexpr double SweepHigh = 3;
inline constexpr int SupplySpike = 7;  // the one visit whose supply is too high

// A repeatable wobble of about ±1 for visit I.
inline double Wobble(int I) {
  return std::sin(I * 2.3) * 0.8 + std::sin(I * 0.7) * 0.2;
}

inline TFigureEntry Figure(const std::string& Name, double Value, const std::string& Unit,
                           std::optional<double> Low, std::optional<double> High) {
  const bool Failed = (Low && Value < *Low) || (High && Value > *High);
  return {Name, ShortNumber(Value), Value, Unit, Low, High, Failed};
}

inline TCheckEntry Check(int N, const std::string& Class, int Number, const std::string& Title,
                         std::vector<TFigureEntry> Figures) {
  const bool Failed =
      std::any_of(Figures.begin(), Figures.end(), [](const TFigureEntry& F) { return F.Failed; });
  return {N,     Class, Number,         Title, Failed ? "FAILED" : "PASSED",
          false, "",    Failed ? 1 : 0, "",    std::move(Figures)};
}

// Visit I (from 0), StepDays after the one before.
inline TVisitEntry AgeingVisit(const std::string& Serial, int I, double StepDays = 30) {
  TVisitEntry V;
  V.Serial = Serial;
  V.SoftwareVersion = I < 6 ? "1.4.2" : "1.5.0";
  V.BlockType = "3";
  V.Date = DateOfDay(FirstVisitDay + I * StepDays) + "T08:30:00Z";
  V.Plan = "data/visits/healthy-visit.json";
  V.Key = Serial + "|" + V.Date + "|" + V.Plan;
  V.Engineer = I % 2 ? "A. Jones" : "R. Okafor";
  V.Site = "Lab 3";
  V.Folder = "/srv/visits/" + Serial + "/" + std::to_string(I);
  V.Checks.push_back(Check(
      1, "Checkpowersupply.TCheckPowerSupply", 1101, "1.1.1 Check Power Supply",
      {Figure("5 V supply", I == SupplySpike ? 5.31 : 5.0 + 0.01 * Wobble(I), "V", 4.75, 5.25)}));
  TCheckEntry Lamp =
      Check(2, "Checklamp.TCheckLamp", 2101, "2.1.1 Check Lamp",
            {Figure("Lamp intensity", 1000 - 40 * I + 8 * Wobble(I), "", LampLow, std::nullopt)});
  Lamp.Figures.push_back({"Lamp state", "on", std::nullopt, "", std::nullopt, std::nullopt, false});
  V.Checks.push_back(std::move(Lamp));
  V.Checks.push_back(Check(
      3, "Checkfilterwheelresponsetime.TCheckFilterWheelResponseTime", 2203,
      "2.2.3 Check Filter Wheel Response Time",
      {Figure("EX wheel sweep", 1.8 + 0.05 * I + 0.02 * Wobble(I), "s", std::nullopt, SweepHigh)}));
  const bool Failed = std::any_of(V.Checks.begin(), V.Checks.end(),
                                  [](const TCheckEntry& C) { return C.Outcome == "FAILED"; });
  V.Outcome = Failed ? "FAILED" : "PASSED";
  V.Exit = Failed ? 1 : 0;
  return V;
}

// A store holding instrument 2711's first Visits visits, StepDays apart.
inline TFakeHistory AgeingHistory(int Visits, double StepDays = 30) {
  TFakeHistory Store;
  for (int I = 0; I < Visits; ++I) {
    Store.Record(AgeingVisit("2711", I, StepDays));
  }
  return Store;
}

}  // namespace solvane::history::test
