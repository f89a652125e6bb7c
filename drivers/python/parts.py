"""The simulated thermal and power parts of the instrument.

The thermal block, the heated cover, the two fans with the heat sinks and the
electronics rack they cool, the power supplies and the lamp's power switch.
Every part lives on the instrument's clock and is brought up to date whenever
it is read, so its state is exact for any time between two reads: ramps move
at their rate, everything else approaches where it is heading with a time
constant. Temperatures are in degrees Celsius here; the command table turns
them into the contract's units.
"""

import math
import random
import threading
import time

AMBIENT = 22.0

# The block's own limits: what its Peltier elements can do and reach.
BLOCK_MAX_HEATING = 5.0  # degrees per second
BLOCK_MAX_COOLING = 3.0
BLOCK_LOWEST = 4.0
BLOCK_HIGHEST = 100.0
BLOCK_OFF_TAU = 300.0  # seconds: a block switched off drifts to room temperature

COVER_SET_POINT = 105.0
COVER_HEATING_TAU = 90.0
COVER_COOLING_TAU = 240.0

# Fan speeds in rpm by speed mode (0 off, 1 slow, 2 fast), and how much of the
# heat each mode leaves in what the fan cools.
FAN_RPM = (0, 2400, 4800)
FAN_SPIN_TAU = 1.5
FAN_HEAT_LEFT = (1.0, 0.6, 0.4)
FANS = ("electronics rack", "heat sinks")

LAMP_WARM_UP = 60.0  # seconds until a lamp switched on is stable


class Clock:
    """The instrument's clock: real time, sped up by the time scale, in seconds."""

    def __init__(self, scale):
        self.scale = scale
        self._start = time.monotonic()

    def now(self):
        return (time.monotonic() - self._start) * self.scale

    def real_seconds(self, instrument_seconds):
        return instrument_seconds / self.scale


def approach(value, target, tau, seconds):
    """Where a first-order part heading for target is after the given time."""
    return target + (value - target) * math.exp(-seconds / tau)


def ramp(value, target, rate, seconds):
    """Where a part moving toward target at a fixed rate is after the given time."""
    step = rate * seconds
    if abs(target - value) <= step:
        return target
    return value + math.copysign(step, target - value)


class Block:
    """The thermal block: ramps to its set point at the rate asked, holds it,
    and drifts back to room temperature once switched off."""

    def __init__(self):
        self.temperature = AMBIENT
        self.set_point = None  # None: switched off
        self.rate = 0.0

    def switch_on(self, set_point, rate):
        """Heads for set_point at rate (degrees per second, 0: as fast as it can);
        False when the block cannot reach it."""
        if not BLOCK_LOWEST <= set_point <= BLOCK_HIGHEST:
            return False
        heating = set_point > self.temperature
        fastest = BLOCK_MAX_HEATING if heating else BLOCK_MAX_COOLING
        self.rate = min(rate, fastest) if rate > 0 else fastest
        self.set_point = set_point
        return True

    def switch_off(self):
        self.set_point = None

    def arrived(self):
        return self.set_point is not None and self.temperature == self.set_point

    def ramping(self):
        return self.set_point is not None and not self.arrived()

    def advance(self, seconds):
        if self.set_point is None:
            self.temperature = approach(self.temperature, AMBIENT, BLOCK_OFF_TAU, seconds)
        else:
            self.temperature = ramp(self.temperature, self.set_point, self.rate, seconds)

    def describe(self):
        shown = f"block {self.temperature:.1f} °C"
        if self.set_point is None:
            return shown + ", off"
        if self.arrived():
            return shown + ", holding"
        return shown + f", heading for {self.set_point:.1f} °C at {self.rate:.1f} °C/s"


class Cover:
    """The heated cover: heats toward its set point while on, cools while off."""

    def __init__(self):
        self.temperature = AMBIENT
        self.heating = False

    def advance(self, seconds):
        if self.heating:
            self.temperature = approach(
                self.temperature, COVER_SET_POINT, COVER_HEATING_TAU, seconds)
        else:
            self.temperature = approach(self.temperature, AMBIENT, COVER_COOLING_TAU, seconds)

    def describe(self):
        return f"cover {self.temperature:.1f} °C, heater {'on' if self.heating else 'off'}"


class Fan:
    """A fan that spins up or down to the speed of its mode."""

    def __init__(self, mode):
        self.mode = mode
        self.rpm = float(FAN_RPM[mode])

    def advance(self, seconds):
        self.rpm = approach(self.rpm, FAN_RPM[self.mode], FAN_SPIN_TAU, seconds)

    def heat_left(self):
        return FAN_HEAT_LEFT[self.mode]


class Cooled:
    """A temperature warmed by a heat load and cooled by a fan: the heat sinks
    (the block's Peltier elements pump heat into them) or the electronics rack."""

    def __init__(self, load, tau):
        self.load = load
        self.tau = tau
        self.temperature = AMBIENT + load

    def advance(self, seconds, load, fan):
        self.load = load
        target = AMBIENT + load * fan.heat_left()
        self.temperature = approach(self.temperature, target, self.tau, seconds)


class Lamp:
    """The lamp's power: off, warming up, or on and stable."""

    def __init__(self):
        self.switched_on_at = None

    def switch(self, on, now):
        if not on:
            self.switched_on_at = None
        elif self.switched_on_at is None:
            self.switched_on_at = now

    def state(self, now):
        """'Off', 'Warmup' or 'On'."""
        if self.switched_on_at is None:
            return "Off"
        return "On" if now - self.switched_on_at >= LAMP_WARM_UP else "Warmup"


class Supplies:
    """The 5 V supply and the four 24 V supplies: near nominal, with noise, each
    24 V supply sagging a little under the load it carries."""

    NOMINAL = (5000, 24000, 24000, 24000, 24000)  # mV
    OFFSET = (12, 35, -28, 14, -52)
    NOISE = (6.0, 20.0, 20.0, 20.0, 20.0)

    def read(self, noise, block_heating, cover_heating, lamp_on):
        sag = (0, 160 * block_heating, 60 * cover_heating, 90 * lamp_on, 0)
        return [round(nominal + offset - load + noise.gauss(0.0, sigma))
                for nominal, offset, load, sigma
                in zip(self.NOMINAL, self.OFFSET, sag, self.NOISE)]


class Instrument:
    """The thermal and power parts of one instrument, behind one lock.

    Every method brings the parts up to the clock's now first. The identity
    (serial number, software version, block type) is fixed.
    """

    SERIAL_NUMBER = "3107"
    SOFTWARE_VERSION = "1.5.0"
    BLOCK_TYPE = 3  # a 96-well block

    def __init__(self, clock, seed):
        self.clock = clock
        self.lock = threading.RLock()
        self._noise = random.Random(seed)
        self._updated = clock.now()
        self.block = Block()
        self.cover = Cover()
        self.fans = [Fan(1), Fan(1)]
        self.heat_sinks = Cooled(load=2.0, tau=40.0)
        self.rack = Cooled(load=12.0, tau=120.0)
        self.lamp = Lamp()
        self.supplies = Supplies()

    def advance(self):
        """Brings every part up to now; call with the lock held."""
        now = self.clock.now()
        seconds = max(0.0, now - self._updated)
        self._updated = now
        self.block.advance(seconds)
        self.cover.advance(seconds)
        for fan in self.fans:
            fan.advance(seconds)
        if self.block.ramping():
            pumped = 15.0
        elif self.block.set_point is not None:
            pumped = 5.0  # holding
        else:
            pumped = 1.0
        self.heat_sinks.advance(seconds, pumped, self.fans[1])
        self.rack.advance(seconds, 12.0, self.fans[0])

    def noisy(self, value, sigma=0.05):
        return value + self._noise.gauss(0.0, sigma)

    def supply_voltages(self):
        return self.supplies.read(self._noise, self.block.ramping(), self.cover.heating,
                                  self.lamp_state() != "Off")

    def lamp_state(self):
        return self.lamp.state(self.clock.now())

    def bring_to_rest(self):
        """Switches off what heats, as a reset would; says what it did."""
        with self.lock:
            self.advance()
            self.block.switch_off()
            self.cover.heating = False
        return "block off, cover heater off"

    def look(self):
        """What an engineer sees on the instrument, as the contract's Look has it."""
        with self.lock:
            self.advance()
            fans = ", ".join(f"fan {number} ({FANS[number]}) {fan.rpm:.0f} rpm"
                             for number, fan in enumerate(self.fans))
            return {
                "parts": {
                    "block": self.block.describe(),
                    "cover": self.cover.describe(),
                    "fans": fans,
                    "lamp": "lamp " + self.lamp_state(),
                },
                "serial_number": self.SERIAL_NUMBER,
                "software_version": self.SOFTWARE_VERSION,
                "block_type": self.BLOCK_TYPE,
            }
