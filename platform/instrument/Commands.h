#pragma once

// The instrument command layer: one class per controller or module of the
// instrument. Plain commands block until answered or timed out; "...Async"
// commands return an id at once, and WaitForResponse waits for it. A failing
// command raises ECommandError; failures the device reports in its answer are
// carried in the response's common status and judged by CheckResponse.

#include <array>
#include <cstdint>
#include <stop_token>
#include <string>

#include "platform/instrument/Link.h"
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

// What every command of a job travels through: the link, and the job's stop
// source so that a job being torn down is not kept waiting for the instrument.
class TCommandChannel {
 public:
  explicit TCommandChannel(IInstrumentLink& Link, const std::stop_source* Stop = nullptr)
      : FLink(Link), FStop(Stop) {}

  void Call(const std::string& Command, TLinkArgs Args, TResponseObject& Response,
            int TimeOut) const;
  int CallAsync(const std::string& Command, TLinkArgs Args) const;
  void WaitForResponse(TResponseObject& Response, int Id, int TimeOut) const;

 private:
  void ThrowIfAborted() const;

  std::stop_token Token() const {
    return FStop != nullptr ? FStop->get_token() : std::stop_token();
  }

  IInstrumentLink& FLink;
  const std::stop_source* FStop;
};

class TCommandClass {
 public:
  TCommandClass(std::string ClassName, const TCommandChannel& Channel)
      : FClassName(std::move(ClassName)), FChannel(Channel) {}
  const std::string& ClassName() const { return FClassName; }

 protected:
  void Call(const char* Command, TLinkArgs Args, TResponseObject& R, int TimeOut) const {
    FChannel.Call(FClassName + "." + Command, std::move(Args), R, TimeOut);
  }
  int CallAsync(const char* Command, TLinkArgs Args = {}) const {
    return FChannel.CallAsync(FClassName + "." + Command, std::move(Args));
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

// The internal state of the block thermocycler controller, decoded.
struct TInternalState {
  std::array<std::int32_t, 5> SupplyVoltages{};  // mV: 5 V, 24 V 1, 24 V 2, 24 V 3, 24 V 4
  std::int32_t BlockTemp = 0;                    // temperatures in 1/100 °C
  std::int32_t MonitorTemp1 = 0;
  std::int32_t MonitorTemp2 = 0;
  std::int32_t CoverTemp = 0;
  std::int32_t HeatsinkTemp1 = 0;
  std::int32_t HeatsinkTemp2 = 0;
  std::int32_t HeatsinkPCBTemp = 0;
};

// Reads a GetInternalState response; throws ECommandError when a field is missing.
TInternalState InternalStateOf(const TResponseObject& R);

// Bits of the light-barrier port word (GetLBPort's "Port").
inline constexpr std::int64_t LightBarrierBitX = 1;  // bit 0: the X light barrier
inline constexpr std::int64_t LightBarrierBitZ = 2;  // bit 1: the Z light barrier

// Thermal block, heated cover, fans and the internal state with the supply voltages.
class TCtrlBlockThermoCycler : public TCommandClass {
 public:
  explicit TCtrlBlockThermoCycler(const TCommandChannel& C)
      : TCommandClass("TCtrlBlockThermoCycler", C) {}
  // Fields: "SupplyVoltages" (five readings in mV: 5 V, 24 V 1..4), then "BlockTemp",
  // "MonitorTemp1", "MonitorTemp2", "CoverTemp", "HeatsinkTemp1", "HeatsinkTemp2",
  // "HeatsinkPCBTemp" in 1/100 °C.
  void GetInternalState(TResponseObject& R, int TimeOut) const {
    Call("GetInternalState", {}, R, TimeOut);
  }
  // Field: "CoverTemp" in 1/100 °C.
  void GetCoverTemp(TResponseObject& R, int TimeOut) const { Call("GetCoverTemp", {}, R, TimeOut); }
  // Field: "Count" (counter 6 holds the block type code).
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
         {Arg(Rate), Arg(Temperature), Arg(Time), Arg(int{BlockType}), Arg(RampOption)}, R,
         TimeOut);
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
    Call("InitMotorLightswitch", {Arg(int{Axis})}, R, TimeOut);
  }
  void InitMotorBumper(TEMotorAxis Axis, TResponseObject& R, int TimeOut) const {
    Call("InitMotorBumper", {Arg(int{Axis})}, R, TimeOut);
  }
  // Field: "Position" in motor increments.
  void GetPosition(TEMotorAxis Axis, TResponseObject& R, int TimeOut) const {
    Call("GetPosition", {Arg(int{Axis})}, R, TimeOut);
  }
  void MovePosAbsNoVA(TEMotorAxis Axis, std::int32_t Position, TEOptionType Option,
                      TResponseObject& R, int TimeOut) const {
    Call("MovePosAbsNoVA", {Arg(int{Axis}), Arg(Position), Arg(Option)}, R, TimeOut);
  }
  void MovePosRelNoVA(TEMotorAxis Axis, std::int32_t Distance, TEOptionType Option,
                      TResponseObject& R, int TimeOut) const {
    Call("MovePosRelNoVA", {Arg(int{Axis}), Arg(Distance), Arg(Option)}, R, TimeOut);
  }
  int MovePosAbsNoVAAsync(TEMotorAxis Axis, std::int32_t Position, TEOptionType Option) const {
    return CallAsync("MovePosAbsNoVAAsync", {Arg(int{Axis}), Arg(Position), Arg(Option)});
  }
  // Field: "State" (0 or 1).
  void GetSwitchState(TESwitchSensor Sensor, TResponseObject& R, int TimeOut) const {
    Call("GetSwitchState", {Arg(int{Sensor})}, R, TimeOut);
  }
  // Field: "Port": bit 0 the X light barrier, bit 1 the Z light barrier.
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
  // Field: "Status".
  void StatusDetectionMWP(TResponseObject& R, int TimeOut) const {
    Call("StatusDetectionMWP", {}, R, TimeOut);
  }
};

// Filter wheels, lamp control, reference channel, EEPROM.
class TCtrlDetectionControl : public TCommandClass {
 public:
  explicit TCtrlDetectionControl(const TCommandChannel& C)
      : TCommandClass("TCtrlDetectionControl", C) {}
  void InitFilter(TResponseObject& R, int TimeOut) const { Call("InitFilter", {}, R, TimeOut); }
  void InitFilterService(TResponseObject& R, int TimeOut) const {
    Call("InitFilterService", {}, R, TimeOut);
  }
  void MoveEXEMToPosition(int Ex, int Em, TResponseObject& R, int TimeOut) const {
    Call("MoveEXEMToPosition", {Arg(Ex), Arg(Em)}, R, TimeOut);
  }
  void MoveEXService(int Position, TResponseObject& R, int TimeOut) const {
    Call("MoveEXService", {Arg(Position)}, R, TimeOut);
  }
  void MoveEMService(int Position, TResponseObject& R, int TimeOut) const {
    Call("MoveEMService", {Arg(Position)}, R, TimeOut);
  }
  void SetIntTime(int Time, TResponseObject& R, int TimeOut) const {
    Call("SetIntTime", {Arg(Time)}, R, TimeOut);
  }
  void SetLamp(int Lamp, bool On, TResponseObject& R, int TimeOut) const {
    Call("SetLamp", {Arg(Lamp), Arg(On)}, R, TimeOut);
  }
  // Field: "Status", bits: 2 the lamp is on, 4 it is stable.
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
  // Answer field: "DarkValue", the bias of a dark exposure.
  int MeasureDarkValuesAsync() const { return CallAsync("MeasureDarkValuesAsync"); }
  int SearchHotPixelsAsync() const { return CallAsync("SearchHotPixelsAsync"); }
  int SearchCoverMarkerAsync() const { return CallAsync("SearchCoverMarkerAsync"); }
};

class TModuleLamp : public TCommandClass {
 public:
  explicit TModuleLamp(const TCommandChannel& C) : TCommandClass("TModuleLamp", C) {}
  void SwitchOn(TResponseObject& R, int TimeOut) const { Call("SwitchOn", {}, R, TimeOut); }
  int SwitchOnAsync() const { return CallAsync("SwitchOnAsync"); }
  void SwitchOff(TResponseObject& R, int TimeOut) const { Call("SwitchOff", {}, R, TimeOut); }
};

class TModuleLoading : public TCommandClass {
 public:
  explicit TModuleLoading(const TCommandChannel& C) : TCommandClass("TModuleLoading", C) {}
  void Load(TResponseObject& R, int TimeOut) const { Call("Load", {}, R, TimeOut); }
  void Unload(TResponseObject& R, int TimeOut) const { Call("Unload", {}, R, TimeOut); }
  // Fields: "PositionX", "PositionZ" in motor increments.
  void GetPosition(TResponseObject& R, int TimeOut) const { Call("GetPosition", {}, R, TimeOut); }
  int PressAsync() const { return CallAsync("PressAsync"); }
  int ReleaseAsync() const { return CallAsync("ReleaseAsync"); }
};

class TModuleBlockThermoCycler : public TCommandClass {
 public:
  explicit TModuleBlockThermoCycler(const TCommandChannel& C)
      : TCommandClass("TModuleBlockThermoCycler", C) {}
  int CoverHeaterOnAsync() const { return CallAsync("CoverHeaterOnAsync"); }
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
  // Field: "Reading" (text): the barcode, a blank, the quality in percent and "%"
  // ("$$Z 87%"); empty when nothing was read.
  void TestRead(int Mode, TResponseObject& R, int TimeOut) const {
    Call("TestRead", {Arg(Mode)}, R, TimeOut);
  }
  // Field: "Barcode" (text): what the scanner read as the plate passed it while the
  // drawer last closed; empty when it read nothing.
  void GetLastRead(TResponseObject& R, int TimeOut) const { Call("GetLastRead", {}, R, TimeOut); }
  // Item 5 is the scanner's firmware release. Field: "Release" (text, empty when the
  // scanner gives none).
  void SoftwareRelease(int Item, TResponseObject& R, int TimeOut) const {
    Call("SoftwareRelease", {Arg(Item)}, R, TimeOut);
  }
};

class TModuleDataServer : public TCommandClass {
 public:
  explicit TModuleDataServer(const TCommandChannel& C) : TCommandClass("TModuleDataServer", C) {}
  // Fields: "Number" (the item as a number in hundredths), "Value" (text). Item 1 is the
  // instrument software version, e.g. "1.5.0" (Number 150); item 2 the serial number.
  void GetInstrumentSystemData(int Item, TResponseObject& R, int TimeOut) const {
    Call("GetInstrumentSystemData", {Arg(Item)}, R, TimeOut);
  }
  void InquireAcquisitionBuffer(TResponseObject& R, int TimeOut) const {
    Call("InquireAcquisitionBuffer", {}, R, TimeOut);
  }
  void DeleteAcquisition(int Acquisition, TResponseObject& R, int TimeOut) const {
    Call("DeleteAcquisition", {Arg(Acquisition)}, R, TimeOut);
  }
};

class TModuleResourceServer : public TCommandClass {
 public:
  explicit TModuleResourceServer(const TCommandChannel& C)
      : TCommandClass("TModuleResourceServer", C) {}
  // Fields: "LoadingState", "LampState" (codes of the state tables; bit 7 may be set),
  // "SystemState" (a further state byte).
  void GetAllInstrumentStates(TResponseObject& R, int TimeOut) const {
    Call("GetAllInstrumentStates", {}, R, TimeOut);
  }
  void GetCounters(TResponseObject& R, int TimeOut) const { Call("GetCounters", {}, R, TimeOut); }
  // Fields: "FilterSet" (name), "ExFilters", "EmFilters" (wavelengths by position).
  void GetFilters(TResponseObject& R, int TimeOut) const { Call("GetFilters", {}, R, TimeOut); }
  void LampExchange(TResponseObject& R, int TimeOut) const { Call("LampExchange", {}, R, TimeOut); }
  // Field: "Value".
  void GetInstrumentDevelopmentFlag(int Flag, TResponseObject& R, int TimeOut) const {
    Call("GetInstrumentDevelopmentFlag", {Arg(Flag)}, R, TimeOut);
  }
  void SetInstrumentDevelopmentFlag(int Flag, int Value, TResponseObject& R, int TimeOut) const {
    Call("SetInstrumentDevelopmentFlag", {Arg(Flag), Arg(Value)}, R, TimeOut);
  }
  // Prepares the instrument's modules for a check; one flag per module.
  void InitModules(bool Loading, bool Scanner, bool Lamp, bool BlockThermoCycler, bool Detection,
                   bool Camera, TResponseObject& R, int TimeOut) const {
    Call("InitModules",
         {Arg(Loading), Arg(Scanner), Arg(Lamp), Arg(BlockThermoCycler), Arg(Detection),
          Arg(Camera)},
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
