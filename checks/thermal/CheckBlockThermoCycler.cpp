#include "checks/thermal/CheckBlockThermoCycler.h"

#include <array>

#include "platform/jobs/Properties.h"
#include "platform/jobs/TimerGuard.h"

namespace solvane {

namespace {

// A sensor the check judges: where it is stored, where it is shown and what its
// failure trace says.
struct TJudgedSensor {
  TCyclerCoverTTTemperatures::TSensor Sensor;
  int Field;
  const char* OutOfRangeText;
};

// The six judged sensors in the order they are examined; the cover is not judged.
constexpr std::array<TJudgedSensor, 6> JudgedSensors = {{
    {&TCyclerCoverTTTemperatures::BlockTemp, 1, "Blocktemperatur not in range. Measured:"},
    {&TCyclerCoverTTTemperatures::MonitorTemp1, 2, "Control temperature 1 not in range. Measured:"},
    {&TCyclerCoverTTTemperatures::MonitorTemp2, 3, "Control temperature 2 not in range. Measured:"},
    {&TCyclerCoverTTTemperatures::HeatsinkTemp1, 5,
     "Heat sink temperature 1 not in range. Measured:"},
    {&TCyclerCoverTTTemperatures::HeatsinkTemp2, 6,
     "Heat sink temperature 2 not in range. Measured:"},
    {&TCyclerCoverTTTemperatures::HeatsinkPCBTemp, 7,
     "Heat sink electronic rack temperature not in range. Measured:"},
}};

constexpr int TickCountField = 4;

}  // namespace

TCheckBlockThermoCycler::TCheckBlockThermoCycler(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context),
      Parameters(std::make_unique<TCyclerCoverTTParameters>()),
      Temperatures(std::make_unique<TCyclerCoverTTTemperatures>()),
      ReadTimer(
          std::make_unique<TTimer>(Context.Ui, ReadInterval, [this] { GetBlockTemperatures(); })) {
  Parameters->Init();
}

TCheckBlockThermoCycler::~TCheckBlockThermoCycler() {
  // The framework's teardown has ended the worker; a running timer reading ends
  // before what it uses is freed.
  ReadTimer->SetEnabled(false);
  Parameters.reset();
  Temperatures.reset();
  ReadTimer.reset();
}

void TCheckBlockThermoCycler::InitCheck() {
  TOrbCheckBase::InitCheck();
  ReadTimer->SetInterval(ReadInterval);
  ReadTimer->SetOnTimer([this] { GetBlockTemperatures(); });
  ReadTimer->SetEnabled(false);
}

void TCheckBlockThermoCycler::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  Reset = false;
  HeatingFailed = false;

  for (int Reading = 0; Reading < InitialReadings; ++Reading) {
    ReadTemperatures();
    if (!AreTemperaturesInRange()) {
      AddTraceEntry(TraceLevel::Failure, "Check aborted, not all temperatures are in range.");
      CheckDone(false);
      return;
    }
  }

  CtrlBlockThermoCycler.GetCounter(BlockTypeCounter, Response(), DefaultTimeOut);
  const std::int64_t Code = ReplyOf<TCounterReply>(Response()).Count;
  const bool Block384 = Code == 1 || Code == 2 || Code == 4;
  const int HeatingRate = Block384 ? Parameters->BlockRamp384 : Parameters->BlockRamp96;
  const int CoolingRate = Block384 ? Parameters->BlockCoolRamp384 : Parameters->BlockCoolRamp96;
  if (Code >= 1 && Code <= 5) {
    BlockType = static_cast<TEBlockType>(Code);
  }
  RunProgramme(HeatingRate, CoolingRate);
}

void TCheckBlockThermoCycler::RunProgramme(int HeatingRate, int CoolingRate) {
  const int StartTemp = Parameters->BlockStartTemp;
  const int TopTemp = Parameters->BlockTopTemp;

  TickCount = 0;
  Measure();
  if (ProgrammeStopped()) {
    ReadTimer->SetEnabled(false);
    return;
  }

  // The readings stop first: a reading that answers slowly must not keep the
  // sensors from the procedure's own read.
  ReadTimer->SetEnabled(false);
  ReadTemperatures();
  const bool Warmer = StartTemp < Temperatures->BlockTemp;
  const TProgrammeStep Steps[] = {
      {Warmer ? "Cooling down to 42°C..."
              : "Heating up to initial " + std::to_string(StartTemp / 100) + "°C ...",
       StartTemp, Warmer ? CoolingRate : HeatingRate},
      {"Heating up to " + std::to_string(TopTemp / 100) + "°C ...", TopTemp, HeatingRate},
      {"Cooling down to " + std::to_string(StartTemp / 100) + "°C ...", StartTemp, CoolingRate},
  };
  for (const auto& Step : Steps) {
    NotifyUser(Step.Message);
    TurnBlockOn(Step.Temperature, Step.Rate);
    Measure();
    ReadTimer->SetEnabled(false);
    if (ProgrammeStopped()) {
      return;
    }
  }

  NotifyUser("Block switched off...");
  TurnBlockOff();
  Measure();
  ReadTimer->SetEnabled(false);

  // The programme ran to its end; a heating step that reported an error fails it.
  CheckDone(!HeatingFailed);
}

void TCheckBlockThermoCycler::ResetCheck() {
  TOrbCheckBase::ResetCheck();
  // The worker of an ended run may still be in a measuring phase: it switches
  // the block on no more.
  Reset = true;
  ReadTimer->SetEnabled(false);
  TurnBlockOff();
}

bool TCheckBlockThermoCycler::ProgrammeStopped() const {
  return Reset || Terminated();
}

void TCheckBlockThermoCycler::Measure() {
  if (ProgrammeStopped()) {
    return;
  }
  ReadTimer->SetEnabled(true);
  NotifyUser("Measuring...");
  Sleep(MeasuringPhaseMs);
}

void TCheckBlockThermoCycler::ReadTemperatures() {
  const std::lock_guard Guard(Lock);
  CtrlBlockThermoCycler.GetInternalState(Response(), DefaultTimeOut);
  const auto State = ReplyOf<TInternalStateReply>(Response());
  auto Show = [this](int Field, std::int32_t Value) {
    Notify(Property::OutputValue(Field), FormatFloat("##0.0", Value / 100.0));
  };
  Temperatures->BlockTemp = State.BlockTemp;
  Show(1, State.BlockTemp);
  Temperatures->MonitorTemp1 = State.MonitorTemp1;
  Show(2, State.MonitorTemp1);
  Temperatures->MonitorTemp2 = State.MonitorTemp2;
  Show(3, State.MonitorTemp2);
  Temperatures->CoverTemp = State.CoverTemp;
  Temperatures->HeatsinkTemp1 = State.HeatsinkTemp1;
  Show(5, State.HeatsinkTemp1);
  Temperatures->HeatsinkTemp2 = State.HeatsinkTemp2;
  Show(6, State.HeatsinkTemp2);
  Temperatures->HeatsinkPCBTemp = State.HeatsinkPCBTemp;
  Show(7, State.HeatsinkPCBTemp);
  AddTraceEntry(TraceLevel::Value,
                "Current Temperatures:\r\n BlockTemp=" + std::to_string(State.BlockTemp) +
                    "\r\n MonitorTemp1=" + std::to_string(State.MonitorTemp1) +
                    "\r\n MonitorTemp2=" + std::to_string(State.MonitorTemp2) +
                    "\r\n CoverTemp=" + std::to_string(State.CoverTemp) +
                    "\r\n HeatsinkTemp1=" + std::to_string(State.HeatsinkTemp1) +
                    "\r\n HeatsinkTemp2=" + std::to_string(State.HeatsinkTemp2) +
                    "\r\n HeatsinkPCBTemp=" + std::to_string(State.HeatsinkPCBTemp));
}

bool TCheckBlockThermoCycler::AreTemperaturesInRange() {
  bool InRange = true;
  for (const auto& S : JudgedSensors) {
    const std::int32_t Value = (*Temperatures).*S.Sensor;
    const std::int32_t Min = (*Parameters->MinTemperatures).*S.Sensor;
    const std::int32_t Max = (*Parameters->MaxTemperatures).*S.Sensor;
    const std::string Shown = FormatFloat("##0.0", Value / 100.0);
    if (Value < Min || Value > Max) {
      InRange = false;
      Notify(Property::FailedValue(S.Field), Shown);
      AddTraceEntry(TraceLevel::Failure, S.OutOfRangeText + std::to_string(Value) +
                                             ", Range from:" + std::to_string(Min) + " to " +
                                             std::to_string(Max) + ". (in 1/100 °C)");
    } else if (S.Sensor == &TCyclerCoverTTTemperatures::BlockTemp) {
      Notify(Property::OutputValue(S.Field), Shown);
    }
  }
  return InRange;
}

void TCheckBlockThermoCycler::TurnBlockOn(int Temperature, int Rate) {
  if (ProgrammeStopped()) {
    return;
  }
  AddTraceEntry(TraceLevel::Value, "Rampe of block started.");
  try {
    CtrlBlockThermoCycler.ThermoBlockOn(Rate, Temperature, Parameters->BlockTime, BlockType,
                                        Parameters->BlockRampOption, Response(),
                                        ThermoBlockOnTimeOut);
  } catch (const EJobAborted&) {
    throw;
  } catch (const std::exception& E) {
    HeatingFailed = true;
    Notify(Property::ShowErrorDialog,
           std::string("Command \"ThermoBlockOn\" of the block-thermo-cycler controller failed.") +
               E.what());
  }
  if (Response().Common.ErrorFlag) {
    HeatingFailed = true;
    AddTraceEntry(TraceLevel::Failure, "Error while performing block heating");
  }
  AddTraceEntry(TraceLevel::Value, "Rampe of block finished.");
}

void TCheckBlockThermoCycler::TurnBlockOff() {
  // Its answer is not examined, and it may come from the host while the worker
  // uses the check's response, so it gets a response of its own.
  TResponseObject Own;
  CtrlBlockThermoCycler.ThermoBlockOff(Own, DefaultTimeOut);
}

void TCheckBlockThermoCycler::GetBlockTemperatures() {
  // A failed reading only stops the timer; the worker is not told.
  RunTimerGuarded(*this, *ReadTimer, {false, ""}, [&] {
    ReadTemperatures();
    Notify(Property::OutputValue(TickCountField), TickCount);
    ++TickCount;
  });
}

}  // namespace solvane
