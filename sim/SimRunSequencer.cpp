#include "sim/SimRunSequencer.h"

#include <algorithm>
#include <cmath>

#include "platform/instrument/Vocabulary.h"

namespace solvane {

namespace {

TSimAnswer Done() {
  return TSimAnswer{{}, TSimRunSequencer::LoadCommandMs};
}

TSimAnswer RefusedRunCommand(int Code, const std::string& Text) {
  TSimAnswer A = Done();
  A.Reply.Common = {true, Code, Text};
  return A;
}

bool Within(std::int64_t V, std::int64_t Low, std::int64_t High) {
  return V >= Low && V <= High;
}

}  // namespace

void TSimRunSequencer::LoadScenario(const std::string& /*Key*/, const TScenarioSection& S) {
  S.OnlyKeys({"lost_acquisitions"});
  const auto Lost = S.Int("lost_acquisitions", LostAcquisitions);
  if (!Within(Lost, 0, 100)) {
    throw EScenarioError(S.FieldPath("lost_acquisitions") + ": expected 0 to 100");
  }
  LostAcquisitions = Lost;
}

TClockMs TSimRunSequencer::Plan(TClockMs Start) {
  const TExperiment& E = *FLoaded;
  const std::int32_t Wells = E.Wells == 0 ? 96 : 384;
  double Block = FThermal.BlockTemperature();
  TClockMs T = Start + RunStartMs;
  std::vector<TDue> Planned;
  for (std::int64_t Cycle = 1; Cycle <= E.Cycles; ++Cycle) {
    for (std::size_t S = 0; S < E.Segments.size(); ++S) {
      const TSegment& Seg = E.Segments[S];
      const bool Heating = static_cast<double>(Seg.Target) > Block;
      const double Rate = static_cast<double>(
          std::min(Seg.Ramp, Heating ? FThermal.MaxHeatingRate : FThermal.MaxCoolingRate));
      // 1/100 °C at 1/1000 °C/s: ten thousand ms per unit and rate.
      T += std::abs(static_cast<double>(Seg.Target) - Block) * 10000.0 / Rate;
      T += static_cast<double>(Seg.Hold) * 1000.0;
      Block = static_cast<double>(Seg.Target);
      if (!Seg.Acquire) {
        continue;
      }
      for (std::size_t C = 0; C < E.Channels.size(); ++C) {
        const TChannel& Ch = E.Channels[C];
        T += static_cast<double>(Ch.IntegrationTime);
        TAcquisitionRecord R;
        R.CycleNumber = static_cast<std::int32_t>(Cycle);
        R.SegmentNumber = static_cast<std::int32_t>(S + 1);
        R.ChannelNumber = static_cast<std::int32_t>(C + 1);
        R.ExcitationPosition = static_cast<std::int32_t>(Ch.Ex);
        R.EmissionPosition = static_cast<std::int32_t>(Ch.Em);
        R.IntegrationTime = static_cast<std::int32_t>(Ch.IntegrationTime);
        R.RunTimeMs = static_cast<std::int32_t>(std::lround(T - Start));
        R.TimeStamp = "run +" + std::to_string(R.RunTimeMs / 1000) + " s";
        R.BlockTemp = static_cast<std::int32_t>(Seg.Target);
        R.CoverTemp = static_cast<std::int32_t>(std::lround(FThermal.CoverTemperature()));
        R.WellCount = Wells;
        Planned.push_back({T, R});
      }
    }
  }
  const auto Kept = Planned.size() - std::min<std::size_t>(Planned.size(), LostAcquisitions);
  FDue.assign(Planned.begin(), Planned.begin() + static_cast<std::ptrdiff_t>(Kept));
  return T + RunEndMs - Start;
}

TSimAnswer TSimRunSequencer::ExecuteRun() {
  if (!FLoaded) {
    TSimAnswer A = RefusedRunCommand(5, "no experiment is loaded");
    return A;
  }
  if (StateCodeOf(FSystem.LoadingState) != LoadingCode::Loaded) {
    return RefusedRunCommand(6, "no plate is loaded");
  }
  TSimAnswer A;
  A.Duration = Plan(FEnv.Now());
  return A;
}

void TSimRunSequencer::Flush() {
  const TClockMs Now = FEnv.Now();
  auto Reached =
      std::stable_partition(FDue.begin(), FDue.end(), [Now](const TDue& D) { return D.At <= Now; });
  for (auto It = FDue.begin(); It != Reached; ++It) {
    FAccess.Acquisitions[FNextNumber++] = It->Record;
  }
  FDue.erase(FDue.begin(), Reached);
}

TSimAnswer TSimRunSequencer::InquireBuffer() {
  Flush();
  TAcquisitionBufferReply R;
  for (const auto& [Number, Record] : FAccess.Acquisitions) {
    R.Acquisitions.push_back(Number);
  }
  R.Count = static_cast<std::int64_t>(R.Acquisitions.size());
  R.Acquisition = R.Acquisitions.empty() ? 0 : R.Acquisitions.front();
  return TSimAnswer{ToLinkReply(R), LoadCommandMs};
}

void TSimRunSequencer::Register(const std::function<void(const std::string&, TSimHandler)>& Add) {
  const std::string C = "TModuleRunSequencer.";
  Add(C + "LoadExperimentBegin", [this](const TLinkArgs& Args) {
    const auto Wells = IntArg(Args, 0, "LoadExperimentBegin");
    const auto Volume = IntArg(Args, 1, "LoadExperimentBegin");
    const auto Programs = IntArg(Args, 2, "LoadExperimentBegin");
    if (!Within(Wells, 0, 1) || !Within(Volume, 1, LargestVolume) || Programs != 1) {
      return RefusedRunCommand(3, "experiment not accepted");
    }
    FLoaded.reset();
    FLoading = TExperiment{};
    FLoading->Wells = Wells;
    return Done();
  });
  Add(C + "LoadProgramBegin", [this](const TLinkArgs& Args) {
    const auto Cycles = IntArg(Args, 1, "LoadProgramBegin");
    if (!FLoading || !Within(Cycles, 1, MostCycles)) {
      return RefusedRunCommand(4, "program not accepted");
    }
    FLoading->Cycles = Cycles;
    return Done();
  });
  Add(C + "LoadChannel", [this](const TLinkArgs& Args) {
    const TChannel Ch{IntArg(Args, 0, "LoadChannel"), IntArg(Args, 4, "LoadChannel"),
                      IntArg(Args, 5, "LoadChannel")};
    if (!FLoading || !Within(Ch.IntegrationTime, 1, IntArg(Args, 1, "LoadChannel")) ||
        !Within(Ch.Ex, 0, TSimDetection::Positions - 1) ||
        !Within(Ch.Em, 0, TSimDetection::Positions - 1)) {
      return RefusedRunCommand(4, "channel not accepted");
    }
    FLoading->Channels.push_back(Ch);
    return Done();
  });
  Add(C + "LoadSegment", [this](const TLinkArgs& Args) {
    const TSegment S{IntArg(Args, 1, "LoadSegment"), IntArg(Args, 2, "LoadSegment"),
                     IntArg(Args, 3, "LoadSegment"), IntArg(Args, 8, "LoadSegment") == 1};
    if (!FLoading || !Within(S.Target, 0, TSimThermal::HighestBlockTarget) ||
        !Within(S.Hold, 0, LongestHold) || S.Ramp < 1) {
      return RefusedRunCommand(4, "segment not accepted");
    }
    FLoading->Segments.push_back(S);
    return Done();
  });
  Add(C + "LoadProgramEnd", [this](const TLinkArgs&) {
    return FLoading && !FLoading->Segments.empty() && !FLoading->Channels.empty()
               ? Done()
               : RefusedRunCommand(4, "the program has no segment or no channel");
  });
  Add(C + "LoadExperimentEnd", [this](const TLinkArgs&) {
    if (!FLoading) {
      return RefusedRunCommand(4, "no experiment is being loaded");
    }
    FLoaded = std::move(FLoading);
    FLoading.reset();
    return Done();
  });
  Add(C + "ExecuteRunAsync", [this](const TLinkArgs&) { return ExecuteRun(); });
  Add(C + "AbortRun", [this](const TLinkArgs&) {
    // What the run has not reached yet is never measured, and the run answers
    // now, as it does when it ends.
    Flush();
    FDue.clear();
    FEnv.AnswerNow("TModuleRunSequencer.ExecuteRunAsync", Done().Reply);
    return Done();
  });
  Add("TModuleDataServer.InquireAcquisitionBuffer",
      [this](const TLinkArgs&) { return InquireBuffer(); });
  Add("TModuleDataServer.DeleteAcquisition", [this](const TLinkArgs& Args) {
    const auto Number = IntArg(Args, 0, "DeleteAcquisition");
    if (FAccess.Acquisitions.erase(Number) == 0) {
      return RefusedRunCommand(6, "no acquisition " + std::to_string(Number) + " in the buffer");
    }
    return Done();
  });
}

}  // namespace solvane
