#pragma once

// The instrument command layer: one class per controller or module of the
// instrument. Plain commands block until answered or timed out; "...Async"
// commands return an id at once, and WaitForResponse waits for it. A failing
// command raises ECommandError; failures the device reports in its answer are
// carried in the response's common status and judged by CheckResponse. A
// command's answer is read with ReplyOf<the reply named beside it> (Replies.h).

#include <array>
#include <cstdint>
#include <stop_token>
#include <string>

#include "platform/instrument/Link.h"
#include "platform/instrument/Replies.h"
#include "platform/instrument/Response.h"

namespace solvane {

// Values of the command layer's enumerations.
enum TEMotorAxis : int { AxisX = 0, AxisZ = 1 };
enum TESwitchSensor : int { SwitchDoor = 0, SwitchLoadButton = 1 };
enum TESpeedMode : int { SpeedOff = 0, SpeedSlow = 1, SpeedFast = 2 };
enum TEMagnetState : int { MagnetUnlocked = 0, MagnetLocked = 1 };
using TEFanType = int;
using TECounter = int;
using TEBlockType = std::uint8_t;
using TEOptionType = int;
using TELedPosition = int;
using TELedColor = int;
using TEProjectPhase = int;
using TEMWPType = int;

// Whether a command sets something moving or heating: drawer and press moves,
// filter wheel moves, heating the block or the cover, switching the lamp on.
// Each command declares it once, where it is defined below.
enum class TCommandKind { Plain, MovesOrHeats };

// Decides whether the calling thread may send a command now. A job is one: once
// a run of its worker has ended, the worker sends nothing more.
class ICommandGate {
 public:
  virtual ~ICommandGate() = default;
  // Throws EJobAborted when the caller may not send a command of this kind; else
  // the token that ends the caller's wait for the answer early.
  virtual std::stop_token Admit(TCommandKind Kind) const = 0;
};

// What every command of a job travels through: the link, and the job's gate so
// that a job being torn down or reset is not kept waiting for the instrument.
// A command empties its response before it is sent.
class TCommandChannel {
 public:
  explicit TCommandChannel(IInstrumentLink& Link, const ICommandGate* Gate = nullptr)
      : FLink(Link), FGate(Gate) {}

  void Call(const std::string& Command, TLinkArgs Args, TResponseObject& Response, int TimeOut,
            TCommandKind Kind = TCommandKind::Plain) const;
  int CallAsync(const std::string& Command, TLinkArgs Args,
                TCommandKind Kind = TCommandKind::Plain) const;
  // Empties the response, then waits; a wait that times out raises and leaves it
  // empty, and the answer is still there for the next wait for the same id.
  void WaitForResponse(TResponseObject& Response, int Id, int TimeOut) const;

 private:
  std::stop_token Admit(TCommandKind Kind) const {
    return FGate != nullptr ? FGate->Admit(Kind) : std::stop_token();
  }

  IInstrumentLink& FLink;
  const ICommandGate* FGate;
};

class TCommandClass {
 public:
  TCommandClass(std::string ClassName, const TCommandChannel& Channel)
      : FClassName(std::move(ClassName)), FChannel(Channel) {}
  const std::string& ClassName() const { return FClassName; }

 protected:
  static constexpr TCommandKind MovesOrHeats = TCommandKind::MovesOrHeats;

  void Call(const char* Command, TLinkArgs Args, TResponseObject& R, int TimeOut,
            TCommandKind Kind = TCommandKind::Plain) const {
    FChannel.Call(FClassName + "." + Command, std::move(Args), R, TimeOut, Kind);
  }
  int CallAsync(const char* Command, TLinkArgs Args = {},
                TCommandKind Kind = TCommandKind::Plain) const {
    return FChannel.CallAsync(FClassName + "." + Command, std::move(Args), Kind);
  }

 private:
  std::string FClassName;
  const TCommandChannel& FChannel;
};

inline TLinkValue Arg(int V) {
  return TLinkValue(std::int64_t{V});
}
inline TLinkValue Arg(bool V) {
  return TLinkValue(V);
}

// Thermal block, heated cover, fans and the internal state with the supply voltages.
class TCtrlBlockThermoCycler : public TCommandClass {
 public:
  explicit TCtrlBlockThermoCycler(const TCommandChannel& C)
      : TCommandClass("TCtrlBlockThermoCycler", C) {}
  // Reply: TInternalStateReply.
  void GetInternalState(TResponseObject& R, int TimeOut) const {
    Call("GetInternalState", {}, R, TimeOut);
  }
  // Reply: TCoverTempReply.
  void GetCoverTemp(TResponseObject& R, int TimeOut) const { Call("GetCoverTemp", {}, R, TimeOut); }
  // Reply: TCounterReply (counter 6 holds the block type code).
  void GetCounter(TECounter Counter, TResponseObject& R, int TimeOut) const {
    Call("GetCounter", {Arg(Counter)}, R, TimeOut);
  }
  // Fan 0 cools the electronics rack, fan 1 the heat sinks.
  void SetFan(TEFanType Fan, TESpeedMode Speed, TResponseObject& R, int TimeOut) const {
    Call("SetFan", {Arg(Fan), Arg(static_cast<int>(Speed))}, R, TimeOut);
  }
  // Ramps the block to Temperature (1/100 °C) at Rate (1/1000 °C/s) and answers once it
  // is there; Time is the hold time in s. An error in the answer: it did not get there.
  void ThermoBlockOn(int Rate, int Temperature, int Time, TEBlockType BlockType, int RampOption,
                     TResponseObject& R, int TimeOut) const {
    Call("ThermoBlockOn",
         {Arg(Rate), Arg(Temperature), Arg(Time), Arg(int{BlockType}), Arg(RampOption)}, R, TimeOut,
         MovesOrHeats);
  }
  void ThermoBlockOff(TResponseObject& R, int TimeOut) const {
    Call("ThermoBlockOff", {}, R, TimeOut);
  }
};

// The drawer's X (in and out) and Z (press) axes, light barriers, switches, magnet, LEDs.
class TCtrlDcMotors : public TCommandClass {
 public:
  explicit TCtrlDcMotors(const TCommandChannel& C) : TCommandClass("TCtrlDcMotors", C) {}
  void MotorsOn(TEMotorAxis Axis, TResponseObject& R, int TimeOut) const {
    Call("MotorsOn", {Arg(int{Axis})}, R, TimeOut);
  }
  void StopMotors(TEMotorAxis Axis, TResponseObject& R, int TimeOut) const {
    Call("StopMotors", {Arg(int{Axis})}, R, TimeOut);
  }
  void InitMotorLightswitch(TEMotorAxis Axis, TResponseObject& R, int TimeOut) const {
    Call("InitMotorLightswitch", {Arg(int{Axis})}, R, TimeOut, MovesOrHeats);
  }
  void InitMotorBumper(TEMotorAxis Axis, TResponseObject& R, int TimeOut) const {
    Call("InitMotorBumper", {Arg(int{Axis})}, R, TimeOut, MovesOrHeats);
  }
  // Reply: TAxisPositionReply.
  void GetPosition(TEMotorAxis Axis, TResponseObject& R, int TimeOut) const {
    Call("GetPosition", {Arg(int{Axis})}, R, TimeOut);
  }
  void MovePosAbsNoVA(TEMotorAxis Axis, std::int32_t Position, TEOptionType Option,
                      TResponseObject& R, int TimeOut) const {
    Call("MovePosAbsNoVA", {Arg(int{Axis}), Arg(Position), Arg(Option)}, R, TimeOut, MovesOrHeats);
  }
  void MovePosRelNoVA(TEMotorAxis Axis, std::int32_t Distance, TEOptionType Option,
                      TResponseObject& R, int TimeOut) const {
    Call("MovePosRelNoVA", {Arg(int{Axis}), Arg(Distance), Arg(Option)}, R, TimeOut, MovesOrHeats);
  }
  int MovePosAbsNoVAAsync(TEMotorAxis Axis, std::int32_t Position, TEOptionType Option) const {
    return CallAsync("MovePosAbsNoVAAsync", {Arg(int{Axis}), Arg(Position), Arg(Option)},
                     MovesOrHeats);
  }
  // Reply: TSwitchStateReply.
  void GetSwitchState(TESwitchSensor Sensor, TResponseObject& R, int TimeOut) const {
    Call("GetSwitchState", {Arg(int{Sensor})}, R, TimeOut);
  }
  // Reply: TLBPortReply.
  void GetLBPort(TResponseObject& R, int TimeOut) const { Call("GetLBPort", {}, R, TimeOut); }
  void SetMagnet(int Magnet, TEMagnetState State, TResponseObject& R, int TimeOut) const {
    Call("SetMagnet", {Arg(Magnet), Arg(int{State})}, R, TimeOut);
  }
  void SetLED(TELedPosition Position, TELedColor Color, TResponseObject& R, int TimeOut) const {
    Call("SetLED", {Arg(Position), Arg(Color)}, R, TimeOut);
  }
  void ActivateDetectionMWP(TResponseObject& R, int TimeOut) const {
    Call("ActivateDetectionMWP", {}, R, TimeOut);
  }
  // Reply: TDetectionStatusReply.
  void StatusDetectionMWP(TResponseObject& R, int TimeOut) const {
    Call("StatusDetectionMWP", {}, R, TimeOut);
  }
};

// Filter wheels, lamp control, reference channel, EEPROM.
class TCtrlDetectionControl : public TCommandClass {
 public:
  explicit TCtrlDetectionControl(const TCommandChannel& C)
      : TCommandClass("TCtrlDetectionControl", C) {}
  void InitFilter(TResponseObject& R, int TimeOut) const {
    Call("InitFilter", {}, R, TimeOut, MovesOrHeats);
  }
  void InitFilterService(TResponseObject& R, int TimeOut) const {
    Call("InitFilterService", {}, R, TimeOut, MovesOrHeats);
  }
  void MoveEXEMToPosition(int Ex, int Em, TResponseObject& R, int TimeOut) const {
    Call("MoveEXEMToPosition", {Arg(Ex), Arg(Em)}, R, TimeOut, MovesOrHeats);
  }
  void MoveEXService(int Position, TResponseObject& R, int TimeOut) const {
    Call("MoveEXService", {Arg(Position)}, R, TimeOut, MovesOrHeats);
  }
  void MoveEMService(int Position, TResponseObject& R, int TimeOut) const {
    Call("MoveEMService", {Arg(Position)}, R, TimeOut, MovesOrHeats);
  }
  void SetIntTime(int Time, TResponseObject& R, int TimeOut) const {
    Call("SetIntTime", {Arg(Time)}, R, TimeOut);
  }
  void SetLamp(int Lamp, bool On, TResponseObject& R, int TimeOut) const {
    Call("SetLamp", {Arg(Lamp), Arg(On)}, R, TimeOut, On ? MovesOrHeats : TCommandKind::Plain);
  }
  // Reply: TLampStatusReply.
  void GetLampStatus(TResponseObject& R, int TimeOut) const {
    Call("GetLampStatus", {}, R, TimeOut);
  }
  void GetRefChannelValue(TResponseObject& R, int TimeOut) const {
    Call("GetRefChannelValue", {}, R, TimeOut);
  }
  void GetLampIntFilter(TResponseObject& R, int TimeOut) const {
    Call("GetLampIntFilter", {}, R, TimeOut);
  }
  void GetMarkerDetectionFilter(TResponseObject& R, int TimeOut) const {
    Call("GetMarkerDetectionFilter", {}, R, TimeOut);
  }
  void GetEEPROMStructureType(TResponseObject& R, int TimeOut) const {
    Call("GetEEPROMStructureType", {}, R, TimeOut);
  }

  // --- Writes into the reference-channel EEPROM ---
  void SetEEPROMStructureType(int Type, TResponseObject& R, int TimeOut) const {
    Call("SetEEPROMStructureType", {Arg(Type)}, R, TimeOut);
  }
  void SetFluorScalingFactor(int Factor, TResponseObject& R, int TimeOut) const {
    Call("SetFluorScalingFactor", {Arg(Factor)}, R, TimeOut);
  }
  void SetMarkerDetectionFilter(int ExPosition, int EmPosition, TResponseObject& R,
                                int TimeOut) const {
    Call("SetMarkerDetectionFilter", {Arg(ExPosition), Arg(EmPosition)}, R, TimeOut);
  }
  void SetLampIntFilter(int ExPosition, int MinIntensity, TResponseObject& R, int TimeOut) const {
    Call("SetLampIntFilter", {Arg(ExPosition), Arg(MinIntensity)}, R, TimeOut);
  }
  // Values: position, wavelength, band width, type, date, flat-field parameters 1 to 6.
  void SetEXFilterParameter(const std::array<int, 11>& Values, TResponseObject& R,
                            int TimeOut) const {
    Call("SetEXFilterParameter", Args(Values), R, TimeOut);
  }
  void SetEMFilterParameter(const std::array<int, 11>& Values, TResponseObject& R,
                            int TimeOut) const {
    Call("SetEMFilterParameter", Args(Values), R, TimeOut);
  }
  // The reference-channel factors of excitation filters 0 to 5.
  void SetRefChnFactor(const std::array<int, 6>& Factors, TResponseObject& R, int TimeOut) const {
    Call("SetRefChnFactor", Args(Factors), R, TimeOut);
  }

 private:
  template <std::size_t N>
  static TLinkArgs Args(const std::array<int, N>& Values) {
    TLinkArgs Out;
    for (const int V : Values) {
      Out.push_back(Arg(V));
    }
    return Out;
  }
};

// The camera's raw data reduction.
class TCtrlRawdataReduction : public TCommandClass {
 public:
  explicit TCtrlRawdataReduction(const TCommandChannel& C)
      : TCommandClass("TCtrlRawdataReduction", C) {}
  void SetExposureTime(int Time, TResponseObject& R, int TimeOut) const {
    Call("SetExposureTime", {Arg(Time)}, R, TimeOut);
  }
  void SetMWPType(TEMWPType Type, TResponseObject& R, int TimeOut) const {
    Call("SetMWPType", {Arg(Type)}, R, TimeOut);
  }
  void SetProjectPhase(TEProjectPhase Phase, TResponseObject& R, int TimeOut) const {
    Call("SetProjectPhase", {Arg(Phase)}, R, TimeOut);
  }
  void SetWellRadius(int Radius, TResponseObject& R, int TimeOut) const {
    Call("SetWellRadius", {Arg(Radius)}, R, TimeOut);
  }
  void TriggerImage(TResponseObject& R, int TimeOut) const { Call("TriggerImage", {}, R, TimeOut); }
  void GetResult(TResponseObject& R, int TimeOut) const { Call("GetResult", {}, R, TimeOut); }
  // Answer: TDarkValueReply.
  int MeasureDarkValuesAsync() const { return CallAsync("MeasureDarkValuesAsync"); }
  int SearchHotPixelsAsync() const { return CallAsync("SearchHotPixelsAsync"); }
  int SearchCoverMarkerAsync() const { return CallAsync("SearchCoverMarkerAsync"); }
};

class TModuleLamp : public TCommandClass {
 public:
  explicit TModuleLamp(const TCommandChannel& C) : TCommandClass("TModuleLamp", C) {}
  void SwitchOn(TResponseObject& R, int TimeOut) const {
    Call("SwitchOn", {}, R, TimeOut, MovesOrHeats);
  }
  int SwitchOnAsync() const { return CallAsync("SwitchOnAsync", {}, MovesOrHeats); }
  void SwitchOff(TResponseObject& R, int TimeOut) const { Call("SwitchOff", {}, R, TimeOut); }
};

class TModuleLoading : public TCommandClass {
 public:
  explicit TModuleLoading(const TCommandChannel& C) : TCommandClass("TModuleLoading", C) {}
  void Load(TResponseObject& R, int TimeOut) const { Call("Load", {}, R, TimeOut, MovesOrHeats); }
  void Unload(TResponseObject& R, int TimeOut) const {
    Call("Unload", {}, R, TimeOut, MovesOrHeats);
  }
  // Reply: TLoadingPositionReply.
  void GetPosition(TResponseObject& R, int TimeOut) const { Call("GetPosition", {}, R, TimeOut); }
  int PressAsync() const { return CallAsync("PressAsync", {}, MovesOrHeats); }
  int ReleaseAsync() const { return CallAsync("ReleaseAsync", {}, MovesOrHeats); }
};

class TModuleBlockThermoCycler : public TCommandClass {
 public:
  explicit TModuleBlockThermoCycler(const TCommandChannel& C)
      : TCommandClass("TModuleBlockThermoCycler", C) {}
  int CoverHeaterOnAsync() const { return CallAsync("CoverHeaterOnAsync", {}, MovesOrHeats); }
  int CoverHeaterOffAsync() const { return CallAsync("CoverHeaterOffAsync"); }
};

class TModuleDetection : public TCommandClass {
 public:
  explicit TModuleDetection(const TCommandChannel& C) : TCommandClass("TModuleDetection", C) {}
  void Init(TResponseObject& R, int TimeOut) const { Call("Init", {}, R, TimeOut); }
};

// The plate barcode scanner beside the drawer.
class TModuleScanner : public TCommandClass {
 public:
  explicit TModuleScanner(const TCommandChannel& C) : TCommandClass("TModuleScanner", C) {}
  void EnterTestMode(TResponseObject& R, int TimeOut) const {
    Call("EnterTestMode", {}, R, TimeOut);
  }
  void ExitTestMode(TResponseObject& R, int TimeOut) const { Call("ExitTestMode", {}, R, TimeOut); }
  // One reading in test mode; Mode 2 reads the code in front of the scanner and rates it.
  // Reply: TTestReadReply.
  void TestRead(int Mode, TResponseObject& R, int TimeOut) const {
    Call("TestRead", {Arg(Mode)}, R, TimeOut);
  }
  // What the scanner read as the plate passed it while the drawer last closed.
  // Reply: TLastReadReply.
  void GetLastRead(TResponseObject& R, int TimeOut) const { Call("GetLastRead", {}, R, TimeOut); }
  // Item 5 is the scanner's firmware release. Reply: TSoftwareReleaseReply.
  void SoftwareRelease(int Item, TResponseObject& R, int TimeOut) const {
    Call("SoftwareRelease", {Arg(Item)}, R, TimeOut);
  }
};

class TModuleDataServer : public TCommandClass {
 public:
  explicit TModuleDataServer(const TCommandChannel& C) : TCommandClass("TModuleDataServer", C) {}
  // Item 1 is the instrument software version, e.g. "1.5.0" (Number 150); item 2 the
  // serial number. Reply: TSystemDataReply.
  void GetInstrumentSystemData(int Item, TResponseObject& R, int TimeOut) const {
    Call("GetInstrumentSystemData", {Arg(Item)}, R, TimeOut);
  }
  // Reply: TAcquisitionBufferReply.
  void InquireAcquisitionBuffer(TResponseObject& R, int TimeOut) const {
    Call("InquireAcquisitionBuffer", {}, R, TimeOut);
  }
  void DeleteAcquisition(int Acquisition, TResponseObject& R, int TimeOut) const {
    Call("DeleteAcquisition", {Arg(Acquisition)}, R, TimeOut);
  }
};

// The modules InitModules prepares: a check names those it uses, e.g.
// InitModules({.Lamp = true}), or NoModules, or AllModules.
struct TModules {
  bool Loading = false;
  bool Scanner = false;
  bool Lamp = false;
  bool BlockThermoCycler = false;
  bool Detection = false;
  bool Camera = false;
};
inline constexpr TModules NoModules{};
inline constexpr TModules AllModules{.Loading = true,
                                     .Scanner = true,
                                     .Lamp = true,
                                     .BlockThermoCycler = true,
                                     .Detection = true,
                                     .Camera = true};

class TModuleResourceServer : public TCommandClass {
 public:
  explicit TModuleResourceServer(const TCommandChannel& C)
      : TCommandClass("TModuleResourceServer", C) {}
  // Reply: TInstrumentStatesReply (the state bytes and the serial number).
  void GetAllInstrumentStates(TResponseObject& R, int TimeOut) const {
    Call("GetAllInstrumentStates", {}, R, TimeOut);
  }
  void GetCounters(TResponseObject& R, int TimeOut) const { Call("GetCounters", {}, R, TimeOut); }
  // Reply: TFiltersReply.
  void GetFilters(TResponseObject& R, int TimeOut) const { Call("GetFilters", {}, R, TimeOut); }
  void LampExchange(TResponseObject& R, int TimeOut) const { Call("LampExchange", {}, R, TimeOut); }
  // Reply: TDevelopmentFlagReply.
  void GetInstrumentDevelopmentFlag(int Flag, TResponseObject& R, int TimeOut) const {
    Call("GetInstrumentDevelopmentFlag", {Arg(Flag)}, R, TimeOut);
  }
  void SetInstrumentDevelopmentFlag(int Flag, int Value, TResponseObject& R, int TimeOut) const {
    Call("SetInstrumentDevelopmentFlag", {Arg(Flag), Arg(Value)}, R, TimeOut);
  }
  // Prepares the named modules of the instrument for a check; one flag per module, in
  // the order the command carries them.
  void InitModules(const TModules& M, TResponseObject& R, int TimeOut) const {
    Call("InitModules",
         {Arg(M.Loading), Arg(M.Scanner), Arg(M.Lamp), Arg(M.BlockThermoCycler), Arg(M.Detection),
          Arg(M.Camera)},
         R, TimeOut);
  }
};

// Values of the run sequencer's enumerations.
enum TENumberOfWells : int { Wells96 = 0, Wells384 = 1 };
using TEProgramMode = int;
using TEMeasuringMode = int;
using TEQuantificationSignal = int;
enum TEAcqMode : int { AcqNone = 0, AcqAtEnd = 1 };

// Loads an experiment (programs of cycles of segments, measured on channels) and
// runs it. Loading goes Begin, programs with their channels and segments, End.
// Temperatures in 1/100 °C, hold times in s, ramp rates in 1/1000 °C/s.
class TModuleRunSequencer : public TCommandClass {
 public:
  explicit TModuleRunSequencer(const TCommandChannel& C)
      : TCommandClass("TModuleRunSequencer", C) {}
  void LoadExperimentBegin(TENumberOfWells Wells, int MicroLiterVolume, int Programs,
                           TResponseObject& R, int TimeOut) const {
    Call("LoadExperimentBegin", {Arg(int{Wells}), Arg(MicroLiterVolume), Arg(Programs)}, R,
         TimeOut);
  }
  void LoadProgramBegin(int Program, int Cycles, TEProgramMode Mode, TEMeasuringMode Measuring,
                        int Segments, int Channels, TResponseObject& R, int TimeOut) const {
    Call("LoadProgramBegin",
         {Arg(Program), Arg(Cycles), Arg(Mode), Arg(Measuring), Arg(Segments), Arg(Channels)}, R,
         TimeOut);
  }
  void LoadChannel(int IntegrationTime, int MaxIntegrationTime, int Gain,
                   TEQuantificationSignal Signal, int ExPosition, int EmPosition,
                   TResponseObject& R, int TimeOut) const {
    Call("LoadChannel",
         {Arg(IntegrationTime), Arg(MaxIntegrationTime), Arg(Gain), Arg(Signal), Arg(ExPosition),
          Arg(EmPosition)},
         R, TimeOut);
  }
  // The four values after the ramp rate (step and gradient options) are 0 for a
  // plain segment.
  void LoadSegment(int Segment, int Target, int HoldTime, int Ramp, int Option1, int Option2,
                   int Option3, int Option4, TEAcqMode AcqMode, TResponseObject& R,
                   int TimeOut) const {
    Call("LoadSegment",
         {Arg(Segment), Arg(Target), Arg(HoldTime), Arg(Ramp), Arg(Option1), Arg(Option2),
          Arg(Option3), Arg(Option4), Arg(int{AcqMode})},
         R, TimeOut);
  }
  void LoadProgramEnd(TResponseObject& R, int TimeOut) const {
    Call("LoadProgramEnd", {}, R, TimeOut);
  }
  void LoadExperimentEnd(TResponseObject& R, int TimeOut) const {
    Call("LoadExperimentEnd", {}, R, TimeOut);
  }
  // Answered when the run has ended.
  int ExecuteRunAsync() const { return CallAsync("ExecuteRunAsync"); }
  void AbortRun(TResponseObject& R, int TimeOut) const { Call("AbortRun", {}, R, TimeOut); }
};

}  // namespace solvane
