"""The command table: the commands of the contract this driver offers, their
arguments, and what each does to the simulated parts.

A command's handler gets the instrument, its arguments and a waiter, and
returns the fields of its typed reply (None for a command that answers only
its status); the reply message is the one the contract names for the command.
A device error (the instrument answered, and judged the command failed) is a
DeviceError; a command the instrument cannot take at all is Refused.
"""

import types

from contract import contract_commands, pb, reply_message_of

WHOLE = "whole"
FLAG = "flag"

# The modules InitModules names, as its arguments in their order and as the
# engineer reads them, and those this instrument drives.
MODULES = (("Loading", "loading"), ("Scanner", "scanner"), ("Lamp", "lamp"),
           ("BlockThermoCycler", "block thermocycler"), ("Detection", "detection"),
           ("Camera", "camera"))
DRIVEN_MODULES = ("lamp", "block thermocycler")

# The state bytes of GetAllInstrumentStates that this instrument fills.
STATE_BYTES = 19
LAMP_STATE_BYTE = 16
BLOCK_TYPE_BYTE = 17
LAMP_STATE_CODES = {"Off": 2, "Warmup": 3, "On": 4}
# GetLampStatus: bit 2 the lamp is on, bit 4 it is stable.
LAMP_STATUS = {"Off": 0, "Warmup": 2, "On": 2 | 4}

BLOCK_TYPE_COUNTER = 6


class Refused(Exception):
    """The instrument raised instead of answering (Raised REFUSED)."""


class TimedOut(Exception):
    """No answer within the command's time-out (Raised TIMED_OUT)."""


class Stopped(Exception):
    """The wait for an answer ended: the client cancelled it, or the server shuts down."""


class DeviceError(Exception):
    """The instrument answered with its error flag set."""

    def __init__(self, code, text):
        super().__init__(text)
        self.code = code
        self.text = text


def hundredths(degrees):
    return round(degrees * 100)


def internal_state(instrument, args, waiter):
    with instrument.lock:
        instrument.advance()
        block = instrument.block.temperature
        sinks = instrument.heat_sinks.temperature
        return {
            "SupplyVoltages": instrument.supply_voltages(),
            "BlockTemp": hundredths(instrument.noisy(block)),
            "MonitorTemp1": hundredths(instrument.noisy(block + 0.15)),
            "MonitorTemp2": hundredths(instrument.noisy(block - 0.10)),
            "CoverTemp": hundredths(instrument.noisy(instrument.cover.temperature)),
            "HeatsinkTemp1": hundredths(instrument.noisy(sinks)),
            "HeatsinkTemp2": hundredths(instrument.noisy(sinks + 0.4)),
            "HeatsinkPCBTemp": hundredths(instrument.noisy(instrument.rack.temperature)),
        }


def cover_temp(instrument, args, waiter):
    with instrument.lock:
        instrument.advance()
        return {"CoverTemp": hundredths(instrument.noisy(instrument.cover.temperature))}


def counter(instrument, args, waiter):
    (number,) = args
    if number != BLOCK_TYPE_COUNTER:
        raise DeviceError(3, f"counter {number} is not kept by this instrument")
    return {"Count": instrument.BLOCK_TYPE}


def set_fan(instrument, args, waiter):
    fan, speed = args
    if fan not in (0, 1):
        raise DeviceError(1, f"there is no fan {fan}: fan 0 cools the electronics rack, "
                             "fan 1 the heat sinks")
    if speed not in (0, 1, 2):
        raise DeviceError(1, f"there is no fan speed {speed}: 0 off, 1 slow, 2 fast")
    with instrument.lock:
        instrument.advance()
        instrument.fans[fan].mode = speed


def thermo_block_on(instrument, args, waiter):
    rate, temperature, _hold_seconds, block_type, _ramp_option = args
    if block_type not in (0, instrument.BLOCK_TYPE):
        raise DeviceError(2, f"the block is of type {instrument.BLOCK_TYPE}, not {block_type}")
    set_point = temperature / 100
    with instrument.lock:
        instrument.advance()
        if not instrument.block.switch_on(set_point, rate / 1000):
            raise DeviceError(2, f"the block cannot reach {set_point:.1f} °C")

    def there():
        with instrument.lock:
            instrument.advance()
            block = instrument.block
            if block.set_point != set_point:
                return "switched"
            return "there" if block.arrived() else None

    if waiter.until(there) == "switched":
        raise DeviceError(2, f"the block was switched off or set anew before it reached "
                             f"{set_point:.1f} °C")


def thermo_block_off(instrument, args, waiter):
    with instrument.lock:
        instrument.advance()
        instrument.block.switch_off()


def cover_heater(on):
    def switch(instrument, args, waiter):
        with instrument.lock:
            instrument.advance()
            instrument.cover.heating = on
    return switch


def set_lamp(instrument, args, waiter):
    _lamp, on = args
    with instrument.lock:
        instrument.advance()
        instrument.lamp.switch(on, instrument.clock.now())


def lamp_status(instrument, args, waiter):
    return {"Status": LAMP_STATUS[instrument.lamp_state()]}


def instrument_states(instrument, args, waiter):
    states = [0] * STATE_BYTES  # the drawer's loading state among them: not driven here
    states[LAMP_STATE_BYTE] = LAMP_STATE_CODES[instrument.lamp_state()]
    states[BLOCK_TYPE_BYTE] = instrument.BLOCK_TYPE
    return {"States": states, "SerialNumber": instrument.SERIAL_NUMBER}


def system_data(instrument, args, waiter):
    (item,) = args
    if item == 1:
        major, minor, patch = (int(part) for part in instrument.SOFTWARE_VERSION.split("."))
        return {"Number": major * 100 + minor * 10 + patch,
                "Value": instrument.SOFTWARE_VERSION}
    if item == 2:
        return {"Number": int(instrument.SERIAL_NUMBER) * 100,
                "Value": instrument.SERIAL_NUMBER}
    raise DeviceError(5, f"there is no system data item {item}: 1 the software version, "
                         "2 the serial number")


def init_modules(instrument, args, waiter):
    asked = [module for (_, module), wanted in zip(MODULES, args) if wanted]
    missing = [module for module in asked if module not in DRIVEN_MODULES]
    if missing:
        raise DeviceError(4, f"this instrument cannot prepare the {', '.join(missing)} "
                             f"module(s): it drives only the {' and the '.join(DRIVEN_MODULES)}")


class Command:
    """One offered command: its name, its arguments as (name, kind), its handler."""

    def __init__(self, name, arguments, handler):
        if name not in contract_commands():
            raise ValueError(f'the contract has no command "{name}"')
        self.name = name
        self.arguments = arguments
        self.handler = handler

    def parse(self, values):
        """The arguments' values from the request's Values; Refused when they do
        not fit the command."""
        kinds = [value.WhichOneof("kind") for value in values]
        if kinds != [kind for _, kind in self.arguments]:
            takes = ", ".join(f"{name}: {kind}" for name, kind in self.arguments)
            sent = ", ".join(str(kind) for kind in kinds)
            raise Refused(f'"{self.name}" takes ({takes}); it was sent ({sent})')
        return [getattr(value, kind) for value, kind in zip(values, kinds)]


def _table(*commands):
    return types.MappingProxyType({command.name: command for command in commands})


OFFERED = _table(
    Command("TCtrlBlockThermoCycler.GetInternalState", (), internal_state),
    Command("TCtrlBlockThermoCycler.GetCoverTemp", (), cover_temp),
    Command("TCtrlBlockThermoCycler.GetCounter", (("Counter", WHOLE),), counter),
    Command("TCtrlBlockThermoCycler.SetFan", (("Fan", WHOLE), ("Speed", WHOLE)), set_fan),
    Command("TCtrlBlockThermoCycler.ThermoBlockOn",
            (("Rate", WHOLE), ("Temperature", WHOLE), ("Time", WHOLE), ("BlockType", WHOLE),
             ("RampOption", WHOLE)), thermo_block_on),
    Command("TCtrlBlockThermoCycler.ThermoBlockOff", (), thermo_block_off),
    Command("TModuleBlockThermoCycler.CoverHeaterOnAsync", (), cover_heater(True)),
    Command("TModuleBlockThermoCycler.CoverHeaterOffAsync", (), cover_heater(False)),
    Command("TCtrlDetectionControl.SetLamp", (("Lamp", WHOLE), ("On", FLAG)), set_lamp),
    Command("TCtrlDetectionControl.GetLampStatus", (), lamp_status),
    Command("TModuleResourceServer.GetAllInstrumentStates", (), instrument_states),
    Command("TModuleDataServer.GetInstrumentSystemData", (("Item", WHOLE),), system_data),
    Command("TModuleResourceServer.InitModules",
            tuple((argument, FLAG) for argument, _ in MODULES), init_modules),
)


def prepare(name, values):
    """The command and its arguments, ready to run; Refused when this instrument
    does not answer the command or its arguments do not fit."""
    command = OFFERED.get(name)
    if command is None:
        if name in contract_commands():
            raise Refused(f'this instrument does not answer "{name}": it drives only the '
                          "thermal and power parts (its ConnectReply lists what it offers)")
        raise Refused(f'the instrument contract has no command "{name}"')
    arguments = command.parse(values)
    return lambda instrument, waiter: _answer(command, instrument, arguments, waiter)


def _answer(command, instrument, arguments, waiter):
    try:
        fields = command.handler(instrument, arguments, waiter)
    except DeviceError as error:
        return pb.Answer(status=pb.CommonStatus(error_flag=True, error_code=error.code,
                                                error_text=error.text))
    answer = pb.Answer(status=pb.CommonStatus())
    message = reply_message_of(command.name)
    if message is not None:
        answer.reply.Pack(message(**fields))
    return answer


class Waiter:
    """Waits for a command's answer on the instrument's clock, at most its
    time-out (None: as long as it takes), while the client still wants it."""

    POLL = 0.01  # real seconds

    def __init__(self, clock, time_out, cancelled, stopping):
        self._clock = clock
        self._deadline = None if time_out is None else clock.now() + max(time_out, 0)
        self._cancelled = cancelled
        self._stopping = stopping

    def until(self, ready):
        """ready() once it returns something; TimedOut or Stopped before that."""
        while True:
            outcome = ready()
            if outcome is not None:
                return outcome
            if self._stopping.is_set() or self._cancelled():
                raise Stopped()
            if self._deadline is not None and self._clock.now() >= self._deadline:
                raise TimedOut()
            self._stopping.wait(self.POLL)
