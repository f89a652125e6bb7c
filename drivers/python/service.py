"""The contract's service: every RPC of solvane.instrument.v1.Instrument.

Each RPC first checks the access token (in constant time; never logged nor
echoed), then the session where it carries one. A command's own outcome
travels in the reply; gRPC status codes speak of the link only.
"""

import collections
import concurrent.futures
import hmac
import json
import threading
import time

import grpc

import commands
from contract import pb, pb_grpc
from seat import SHUTTING_DOWN, SeatRefusal

TOKEN_METADATA = "authorization"
MAX_UNCOLLECTED = 64
WAIT_STEP = 0.05  # real seconds between looks at a wait's client


class StartedAnswers:
    """The answers of started commands until collected: at most 64, the oldest
    dropped."""

    def __init__(self):
        self._lock = threading.Lock()
        self._next_id = 1
        self._pending = collections.OrderedDict()

    def add(self, future):
        with self._lock:
            started = self._next_id
            self._next_id += 1
            self._pending[started] = future
            while len(self._pending) > MAX_UNCOLLECTED:
                self._pending.popitem(last=False)
            return started

    def collect(self, started):
        """The answer if it is there (handed out once), None while under way;
        KeyError for an id dropped, collected or unknown."""
        with self._lock:
            future = self._pending[started]
            if not future.done():
                return None
            del self._pending[started]
            return future.result()

    def pending(self, started):
        with self._lock:
            return self._pending.get(started)

    def clear(self):
        with self._lock:
            self._pending.clear()


def raised(kind, message):
    return pb.CommandReply(raised=pb.Raised(kind=kind, message=message))


class InstrumentService(pb_grpc.InstrumentServicer):
    """The simulated instrument behind the contract, one client at a time."""

    def __init__(self, instrument, token, description, seat):
        self._instrument = instrument
        self._clock = instrument.clock
        self._expected = f"Bearer {token}".encode()
        self._description = description
        self._seat = seat
        self._stopping = threading.Event()
        self._answers = StartedAnswers()
        self._started = concurrent.futures.ThreadPoolExecutor(
            max_workers=4, thread_name_prefix="started")

    def stop(self):
        """Refuses new requests and ends the waits of those under way."""
        self._stopping.set()
        self._seat.stop()
        self._started.shutdown(wait=False, cancel_futures=True)

    def forget_started(self):
        """A seat ended: the answers of its commands are lost."""
        self._answers.clear()

    def _admit(self, context, session=None):
        given = dict(context.invocation_metadata()).get(TOKEN_METADATA, "")
        if not hmac.compare_digest(given.encode("utf-8", "surrogateescape"), self._expected):
            context.abort(grpc.StatusCode.UNAUTHENTICATED, "the access token is missing or wrong")
        if self._stopping.is_set():
            context.abort(grpc.StatusCode.UNAVAILABLE, SHUTTING_DOWN)
        if session is not None:
            self._refused_by_seat(context, self._seat.admit, session)

    @staticmethod
    def _refused_by_seat(context, action, *args):
        try:
            return action(*args)
        except SeatRefusal as refusal:
            context.abort(grpc.StatusCode[refusal.code], refusal.message)

    def _look(self):
        return json.dumps(self._instrument.look(), ensure_ascii=False)

    def Connect(self, request, context):
        self._admit(context)
        own = self._clock.scale
        asked = request.time_scale
        if asked != 0 and abs(asked - own) > 1e-9 * max(asked, own):
            context.abort(grpc.StatusCode.INVALID_ARGUMENT,
                          f"the host runs at time scale {asked:g}, the instrument at {own:g}; "
                          "both must run at the same time scale")
        session, notice = self._refused_by_seat(context, self._seat.connect,
                                                request.client or "an unnamed client")
        return pb.ConnectReply(session=session, time_scale=own, description=self._description,
                               notice=notice, offers=sorted(commands.OFFERED))

    def Hold(self, request, context):
        self._admit(context)
        self._refused_by_seat(context, self._seat.take_hold, request.session)
        yield pb.HoldEvent(state="held")
        self._seat.hold(request.session, context.is_active)

    def Call(self, request, context):
        self._admit(context, request.session)
        began = self._clock.now()
        waiter = commands.Waiter(self._clock, request.time_out,
                                 lambda: not context.is_active(), self._stopping)
        try:
            reply = self._perform(request, waiter)
        except commands.Stopped:
            self._ended(context, f'"{request.command}"')
        reply.instrument_ms = (self._clock.now() - began) * 1000.0
        reply.look = self._look()
        return reply

    def Start(self, request, context):
        self._admit(context, request.session)
        try:
            run = commands.prepare(request.command, request.args)
        except commands.Refused as refusal:
            return pb.Started(raised=pb.Raised(kind=pb.Raised.REFUSED, message=str(refusal)),
                              look=self._look())
        waiter = commands.Waiter(self._clock, None, lambda: False, self._stopping)
        future = self._started.submit(self._finish_started, request.command, run, waiter)
        return pb.Started(id=self._answers.add(future), look=self._look())

    def Wait(self, request, context):
        self._admit(context, request.session)
        began = self._clock.now()
        give_up_at = time.monotonic() + self._clock.real_seconds(max(request.time_out, 0))
        while True:
            try:
                reply = self._answers.collect(request.id)
            except KeyError:
                reply = raised(pb.Raised.REFUSED,
                               f"no answer waits for id {request.id}: it was collected, "
                               "dropped, or never started")
            if reply is None:
                reply = self._not_yet(request, context, give_up_at)
            if reply is not None:
                break
        reply.instrument_ms = (self._clock.now() - began) * 1000.0
        reply.look = self._look()
        return reply

    def Hand(self, request, context):
        self._admit(context)
        context.abort(grpc.StatusCode.UNIMPLEMENTED,
                      "this instrument has no engineer's hands: what an engineer would do at "
                      "it, they do at the instrument")

    def Look(self, request, context):
        self._admit(context, request.session)
        return pb.LookReply(json=self._look())

    def _perform(self, request, waiter):
        """The command's outcome as the contract's reply; Stopped passes through."""
        try:
            run = commands.prepare(request.command, request.args)
            return pb.CommandReply(answer=run(self._instrument, waiter))
        except commands.Refused as refusal:
            return raised(pb.Raised.REFUSED, str(refusal))
        except commands.TimedOut:
            return raised(pb.Raised.TIMED_OUT, f'command "{request.command}" got no answer '
                                               f"within {request.time_out} s")

    def _finish_started(self, command, run, waiter):
        try:
            return pb.CommandReply(answer=run(self._instrument, waiter))
        except commands.Stopped:
            return raised(pb.Raised.REFUSED,
                          f'the instrument server shut down while "{command}" was under way')

    def _not_yet(self, request, context, give_up_at):
        """Waits a step for a started command; its reply when the wait is over
        (timed out), None to look again."""
        left = give_up_at - time.monotonic()
        if left <= 0:
            return raised(pb.Raised.TIMED_OUT, f"the answer of started command {request.id} "
                                               f"did not come within {request.time_out} s")
        if self._stopping.is_set() or not context.is_active():
            self._ended(context, f"the wait for started command {request.id}")
        future = self._answers.pending(request.id)
        if future is not None:
            concurrent.futures.wait([future], timeout=min(WAIT_STEP, left))
        return None

    def _ended(self, context, what):
        """A wait ended before its answer: by the server shutting down, or by its client."""
        if self._stopping.is_set():
            context.abort(grpc.StatusCode.UNAVAILABLE,
                          f"the instrument server shut down while {what} was under way")
        context.abort(grpc.StatusCode.CANCELLED, "the client cancelled the request")
