#include "checks/run/PerformRun.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "platform/instrument/Replies.h"
#include "platform/instrument/Vocabulary.h"
#include "platform/jobs/Properties.h"

namespace solvane {

namespace {

std::int32_t DecimalOf(const std::string& Line) {
  std::int32_t Value = 0;
  const char* End = Line.data() + Line.size();
  const auto [Ptr, Ec] = std::from_chars(Line.data(), End, Value);
  if (Line.empty() || Ec != std::errc() || Ptr != End) {
    throw std::invalid_argument("'" + Line + "' is not a valid integer value");
  }
  return Value;
}

// The run's format and ramp pair by block type; none for a type without a run.
struct TRunFormat {
  TENumberOfWells Wells;
  int HeatingRamp;
  int CoolingRamp;
};

std::optional<TRunFormat> FormatOf(TEBlockType BlockType, const TPerformRunParameters& P) {
  switch (BlockType) {
    case 1:
    case 2:
      return TRunFormat{Wells384, P.IncreasingRampGradient384(), P.DecreasingRampGradient384()};
    case 3:
      return TRunFormat{Wells96, P.IncreasingRampGradient96(), P.DecreasingRampGradient96()};
    case 4:
      return TRunFormat{Wells384, P.IncreasingRampGradient384S(), P.DecreasingRampGradient384S()};
    case 5:
      return TRunFormat{Wells96, P.IncreasingRampGradient96S(), P.DecreasingRampGradient96S()};
    default:
      return std::nullopt;
  }
}

}  // namespace

std::vector<std::string> SplitLines(const std::string& Text) {
  std::vector<std::string> Lines;
  std::size_t Start = 0;
  while (Start < Text.size()) {
    const std::size_t End = Text.find_first_of("\r\n", Start);
    if (End == std::string::npos) {
      Lines.push_back(Text.substr(Start));
      break;
    }
    Lines.push_back(Text.substr(Start, End - Start));
    Start = End + 1;
    if (Text[End] == '\r' && Start < Text.size() && Text[Start] == '\n') {
      ++Start;
    }
  }
  return Lines;
}

TPerformRun::TPerformRun(int Number, TJobContext& Context) : TOrbCheckBase(Number, Context) {
  // An instrument that does not tell its block type gets no run (type 0).
  try {
    FBlockType = GetBlockType();
  } catch (const ECommandError& E) {
    AddTraceEntry(TraceLevel::Failure, std::string("Block type unknown: ") + E.what());
  }
  FRunParameters = std::make_unique<TPerformRunParameters>();
  FNumberOfAcq = TOrbCommon::GetNumberOfAcq(FBlockType);
  FRunActive = false;
  // Ended mid-run, the run is aborted by ResetCheck; its answer ends the run
  // loop, and the check reads back and ejects the plate as after any run.
  FinishAfterReset();
}

TPerformRun::~TPerformRun() {
  FRunParameters.reset();
  for (auto& A : FAcquisitions) {
    A.reset();
  }
  CloseOpenDrawer();
}

void TPerformRun::CloseOpenDrawer() {
  // A destructor raises nothing: an instrument that does not answer keeps its drawer.
  try {
    ModuleLoading.GetPosition(Response(), DefaultTimeOut);
    if (ReplyOf<TLoadingPositionReply>(Response()).Position == DrawerPositionOpen) {
      ModuleLoading.Load(Response(), DefaultTimeOut);
    }
  } catch (const std::exception& E) {
    AddTraceEntry(TraceLevel::Failure, std::string("Drawer left as it is: ") + E.what());
  }
}

void TPerformRun::InitCheck() {
  TOrbCheckBase::InitCheck();
}

void TPerformRun::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  // Paused for good: the run's procedure never resumes the status mapper, also not
  // once the run is over or aborted.
  PauseStatusMapper();
  FRunActive = true;
  bool Result = true;
  InitModules({.Loading = true,
               .Scanner = true,
               .Lamp = true,
               .BlockThermoCycler = true,
               .Detection = true});
  ModuleLoading.Unload(Response(), DefaultTimeOut);
  NotifyId(1, false);
  WaitForNextStep();
  LeaveIfTerminated();
  ModuleLoading.Load(Response(), DefaultTimeOut);
  if (!IsPlateLoaded()) {
    CheckDone(false);
    NotifyId(2, false);
    return;
  }
  DeleteAllAcquisitionPackets();
  if (LoadExperiment()) {
    if (RunExperiment()) {
      for (int Index = 1; Index <= FRunParameters->NumberOfAcquisitions(); ++Index) {
        Result = GetAcquisition(Index);
      }
    } else {
      Result = false;  // the run never answered: there is nothing to read
    }
    Notify(Property::EnableProgress, false);
    CheckDone(Result);
  }
  FRunActive = false;
  AddTraceEntry(TraceLevel::Failure, "Check 1.1: MWP ejected");
  NotifyUser("Please remove plate");
  ModuleLoading.Unload(Response(), DefaultTimeOut);
}

void TPerformRun::ResetCheck() {
  TOrbCheckBase::ResetCheck();
  if (FRunActive) {
    AbortRun();
  }
}

bool TPerformRun::IsPlateLoaded() {
  return GetLoadingState() == LoadingCode::Loaded;
}

int TPerformRun::RunFigure(int HeatingRamp, int CoolingRamp) const {
  const double Figure =
      FRunParameters->NumberOfCycles() * (1.0 / ((HeatingRamp + CoolingRamp) / 10000.0)) * 42.0;
  // Halves go to the even neighbour.
  return static_cast<int>(std::nearbyint(Figure));
}

int TPerformRun::EstimatedSeconds(bool LampOff) const {
  return (LampOff ? LampWarmUpSeconds : 0) + RunStartSeconds +
         SecondsPerCycle * FRunParameters->NumberOfCycles() + RunEndSeconds;
}

bool TPerformRun::LoadExperiment() {
  const auto Format = FormatOf(FBlockType, *FRunParameters);
  if (!Format) {
    AddTraceEntry(TraceLevel::Failure,
                  "No test run is defined for block type " + std::to_string(int{FBlockType}));
    CheckDone(false);
    return false;
  }
  Notify(Property::OutputValue(1), RunFigure(Format->HeatingRamp, Format->CoolingRamp));
  return SendLoadCommands(Format->Wells, Format->HeatingRamp, Format->CoolingRamp);
}

bool TPerformRun::SendLoadCommands(TENumberOfWells Wells, int HeatingRamp, int CoolingRamp) {
  const auto& P = *FRunParameters;
  const auto& S = ModuleRunSequencer;
  auto& R = Response();
  auto Step = [&](auto Send, const char* Name) {
    Send();
    if (CheckResponse(R.Common, Name)) {
      return true;
    }
    CheckDone(false);
    return false;
  };
  return Step(
             [&] {
               S.LoadExperimentBegin(Wells, P.MicroLiterVolume(), P.NumberOfPrograms(), R,
                                     DefaultTimeOut);
             },
             "RunSequencer.LoadExperimentBegin") &&
         Step(
             [&] {
               S.LoadProgramBegin(1, P.NumberOfCycles(), 0, 2, P.NumberOfSegments(),
                                  P.NumberOfChannels(), R, DefaultTimeOut);
             },
             "RunSequencer.LoadProgramBegin") &&
         Step(
             [&] {
               S.LoadChannel(P.IntegrationTime(), P.MaxIntegrationTime(), 2, 0,
                             P.ExcitationFilterPos1(), P.EmissionFilterPos1(), R, DefaultTimeOut);
             },
             "RunSequencer.LoadChannel") &&
         Step(
             [&] {
               S.LoadSegment(1, P.UpperTargetTemperature(), P.HoldTime(), HeatingRamp, 0, 0, 0, 0,
                             AcqNone, R, DefaultTimeOut);
             },
             "RunSequencer.LoadSegment") &&
         Step(
             [&] {
               S.LoadSegment(2, P.LowerTargetTemperature(), P.HoldTime(), CoolingRamp, 0, 0, 0, 0,
                             AcqAtEnd, R, DefaultTimeOut);
             },
             "RunSequencer.LoadSegment") &&
         Step([&] { S.LoadProgramEnd(R, DefaultTimeOut); }, "RunSequencer.LoadProgramEnd") &&
         Step([&] { S.LoadExperimentEnd(R, DefaultTimeOut); }, "RunSequencer.LoadExperimentEnd");
}

bool TPerformRun::RunExperiment() {
  // A check ended while it loaded the run starts none.
  LeaveIfTerminated();
  const int Total = EstimatedSeconds(GetLampState() == LampCode::Off);
  // A run whose answer never comes is not waited for forever.
  const int GiveUp = Total * RunAnswerPatience;
  int Waited = 0;
  NotifyUser("Executing run... (Estimated time: " + std::to_string(Total / 60) + " minutes)");
  // The run ends with its own answer, never on what the last load command left
  // in the response.
  Response().Clear();
  const int Id = ModuleRunSequencer.ExecuteRunAsync();
  Notify(Property::EnableProgress, true);
  int Elapsed = 0;
  bool Answered = false;
  while (!Answered) {
    Notify(Property::ProgressStep, Elapsed * 100 / Total);
    try {
      WaitForResponse(Response(), Id, 1);
      Answered = true;
    } catch (const ECommandTimeOut&) {
      // Not answered within the second: the run is still going.
    } catch (const ECommandError& E) {
      // The run's answer can never come, and whether the run still goes nobody
      // can tell: it is aborted before anything else touches the instrument.
      AddTraceEntry(TraceLevel::Failure, std::string("The run's answer is lost: ") + E.what());
      AbortRun();
      return false;
    }
    Elapsed = std::min(Elapsed + 1, Total);
    // An ended check waits on: ResetCheck aborts the run, whose answer ends
    // the loop.
    if (!Answered && ++Waited >= GiveUp) {
      AddTraceEntry(TraceLevel::Failure, "The run did not answer within " + std::to_string(GiveUp) +
                                             " s, three times its estimated time: it is aborted");
      AbortRun();
      return false;
    }
  }
  return true;
}

bool TPerformRun::GetAcquisition(int StorageIndex) {
  if (StorageIndex < 1 || StorageIndex > HighestStorageIndex) {
    AddTraceEntry(TraceLevel::Failure,
                  "GetAcquisition(StorrageIndex=" + std::to_string(StorageIndex) +
                      "): Not enough memory for the data available.");
    return false;
  }
  ModuleDataServer.InquireAcquisitionBuffer(Response(), DefaultTimeOut);
  const auto Buffer = ReplyOf<TAcquisitionBufferReply>(Response());
  if (Buffer.Count < 1) {
    AddTraceEntry(TraceLevel::Failure,
                  "Could not read acquisition " + std::to_string(StorageIndex));
    return false;
  }
  std::string Reply;
  {
    const TInstrAccessFactory Factory(CommandChannel());
    const auto Access = Factory.GetOrbInstrumentAccess();
    Access->SendCommand(ReadAcquisitionCommand, std::to_string(Buffer.Acquisition) + "\n", Reply,
                        SendCommandAwaitReply);
  }
  const auto Lines = SplitLines(Reply);
  AddTraceEntry(TraceLevel::Value, Reply);
  auto& Slot = FAcquisitions[static_cast<std::size_t>(StorageIndex)];
  Slot.reset();
  if (Lines.size() < AcquisitionReplyLines) {
    return false;
  }
  Slot = RecordFromLines(Lines);
  ModuleDataServer.DeleteAcquisition(static_cast<int>(Buffer.Acquisition), Response(),
                                     DefaultTimeOut);
  return true;
}

std::unique_ptr<TAcquisitionData> TPerformRun::RecordFromLines(
    const std::vector<std::string>& Lines) const {
  auto A = std::make_unique<TAcquisitionData>(FNumberOfAcq);
  A->Valid = Lines[1] == "1";
  A->ProgramNumber = DecimalOf(Lines[2]);
  A->CycleNumber = DecimalOf(Lines[3]);
  A->TimeStamp = Lines[4];
  A->SegmentNumber = DecimalOf(Lines[5]);
  A->ChannelNumber = DecimalOf(Lines[6]);
  A->ExcitationPosition = DecimalOf(Lines[7]);
  A->EmissionPosition = DecimalOf(Lines[8]);
  A->IntegrationTime = DecimalOf(Lines[9]);
  A->RunTime = DecimalOf(Lines[10]) / 1000;
  A->BlockTemp = DecimalOf(Lines[11]);
  A->CoverTemp = DecimalOf(Lines[12]);
  A->WellCount = DecimalOf(Lines[13]);
  return A;
}

void TPerformRun::AbortRun() {
  NotifyId(3, false);
  for (int Waits = 0; Waits < LampWarmUpWaits && GetLampState() == LampCode::Warmup; ++Waits) {
    Sleep(LampWarmUpWaitMs);
  }
  // The host's thread may abort while the worker waits on the shared response.
  TResponseObject R;
  ModuleRunSequencer.AbortRun(R, DefaultTimeOut);
}

const TAcquisitionData* TPerformRun::Acquisition(int StorageIndex) const {
  if (StorageIndex < 1 || StorageIndex > HighestStorageIndex) {
    return nullptr;
  }
  return FAcquisitions[static_cast<std::size_t>(StorageIndex)].get();
}

}  // namespace solvane
