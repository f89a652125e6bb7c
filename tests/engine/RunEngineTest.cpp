// The engine's outcome is final as it leaves the engine: whatever breaks the
// run off on the host's side and a record lost on the way come out as the
// error outcome with their reason, the record ending with the exit line.

#include "engine/RunEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>

#include "engine/Catalogue.h"
#include "engine/CheckLookup.h"

namespace solvane::engine {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// Keeps the errors it was shown; the engine calls it from several threads.
class TErrorsView final : public IRunView {
 public:
  void Value(const std::string&, const TVariant&) override {}
  void Instruction(int, const std::string&) override {}
  void Message(const std::string&) override {}
  void Trace(int, const std::string&) override {}
  void Prompt(const TQuestion&) override {}
  void ClearPrompt() override {}
  void Beep(int, int) override {}
  void Scanned(const std::string&) override {}
  void Verdict(bool) override {}
  void Note(const std::string&) override {}
  void Error(const std::string& Text) override {
    std::lock_guard G(FMutex);
    FErrors.push_back(Text);
  }
  void ErrorDialog(const std::string&) override {}
  void JobState(int) override {}
  void Object(const std::vector<std::string>&) override {}
  void Refresh() override {}
  std::vector<std::string> Errors() const {
    std::lock_guard G(FMutex);
    return FErrors;
  }

 private:
  mutable std::mutex FMutex;
  std::vector<std::string> FErrors;
};

// An engineer who gives no input while the check runs, and whose terminal is
// gone by the time the check asks whether to run again.
class TGoneAfterTheRun final : public IEngineerSource {
 public:
  void Begin() override { ++FBegun; }
  std::optional<TAnswer> Next(const TSourceContext&) override {
    if (FBegun > 1) {
      throw std::runtime_error("the terminal is gone");
    }
    return std::nullopt;
  }
  bool Scripted() const override { return false; }
  std::string ExhaustedReason() const override { return "no input"; }

 private:
  int FBegun = 0;  // the run's feed begins, then the question between runs
};

struct TCase {
  const char* Name;
  const char* ClassName;
  bool EngineerGone;        // the engineer's source fails after the run
  const char* RecordFails;  // the event whose line the record cannot take; none: every line
  std::string Reason;       // the outcome's
};

class RunEngine : public ::testing::TestWithParam<TCase> {
 protected:
  RunEngine()
      : Module(TLoadedModule::Load(SOLVANE_MODULE_FILE)),
        Catalogue(TCatalogue::LoadFile(std::string(SOLVANE_SOURCE_DIR) + "/data/catalogue.json")) {
    TBenchOptions Options;
    Options.DataDir = std::string(SOLVANE_SOURCE_DIR) + "/data";
    Options.TimeScale.Max = true;
    Bench = std::make_unique<TServiceBench>(Options);
  }
  std::unique_ptr<TLoadedModule> Module;
  TCatalogue Catalogue;
  std::unique_ptr<TServiceBench> Bench;
};

TEST_P(RunEngine, WhatBreaksTheRunOffOrLosesItsRecordEndsItAsAnError) {
  const TCase& C = GetParam();
  TCheckChoice Check;
  Check.ClassName = C.ClassName;
  if (Check.ClassName == "Checkpowersupply.TCheckPowerSupply") {
    Check = FindCheck(Module->Classes(), Catalogue, Check.ClassName);
  }
  TRecorder Recorder(Bench->Clock());
  std::vector<std::string> Kept;
  Recorder.AddSink([&Kept](const TRecordLine& Line) { Kept.push_back(Line["event"]); });
  if (C.RecordFails != nullptr) {
    Recorder.AddSink([Fails = std::string(C.RecordFails)](const TRecordLine& Line) {
      if (Line["event"] == Fails) {
        throw std::runtime_error("the disk is full");
      }
    });
  }
  TErrorsView View;
  TGoneAfterTheRun Gone;
  TScriptSource NoAnswers({});
  IEngineerSource& Source = C.EngineerGone ? static_cast<IEngineerSource&>(Gone) : NoAnswers;
  TInterrupts Interrupts;
  TRunEngine Engine(*Bench, *Module);

  const TRunResult Result = Engine.Run(Check, {View, Source, Recorder, Interrupts});

  EXPECT_EQ(Result.Outcome, TOutcome::HostError) << C.Name;
  EXPECT_EQ(ExitStatus(Result), ExitError);
  EXPECT_THAT(Result.Reason, HasSubstr(C.Reason));
  EXPECT_THAT(View.Errors(), Contains(HasSubstr(C.Reason)));
  ASSERT_FALSE(Kept.empty());
  EXPECT_EQ(Kept.back(), "exit");  // the sinks that still take lines have the whole record
}

INSTANTIATE_TEST_SUITE_P(Cases, RunEngine,
                         ::testing::Values(TCase{"the record is lost as the check runs",
                                                 "Checkpowersupply.TCheckPowerSupply", false,
                                                 "done", "the disk is full"},
                                           TCase{"the record is lost at its last line",
                                                 "Checkpowersupply.TCheckPowerSupply", false,
                                                 "exit", "the disk is full"},
                                           TCase{"the engineer's terminal fails between runs",
                                                 "Checkpowersupply.TCheckPowerSupply", true,
                                                 nullptr, "the terminal is gone"},
                                           TCase{"the module cannot make the check",
                                                 "Nosuchcheck.TNoSuchCheck", false, nullptr,
                                                 "Nosuchcheck.TNoSuchCheck"}),
                         [](const auto& Info) { return "Case" + std::to_string(Info.index); });

}  // namespace
}  // namespace solvane::engine
