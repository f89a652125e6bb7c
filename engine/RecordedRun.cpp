#include "engine/RecordedRun.h"

namespace solvane::engine {

TRecordedRun RunRecorded(TRunEngine& Engine, const TRecordedCheck& Check,
                         IRecordedFrontEnd& FrontEnd, TInterrupts& Interrupts) {
  TServiceBench& Bench = Engine.Bench();
  TRecorder Recorder(Bench.Clock());
  Recorder.AddSink(RecordFileSink(Check.Record));
  FrontEnd.Recording(Recorder);
  TRecordedRun Run;
  Run.View = FrontEnd.View(Bench);
  std::optional<TScriptSource> Script;
  if (Check.Answers) {
    Script.emplace(*Check.Answers, TJudgement::TGiver::Plan);
  }
  IEngineerSource& Source = Script ? static_cast<IEngineerSource&>(*Script) : FrontEnd.Engineer();
  Run.Result = Engine.Run(Check.Check, {*Run.View, Source, Recorder, Interrupts}, Check.Plan);
  return Run;
}

}  // namespace solvane::engine
