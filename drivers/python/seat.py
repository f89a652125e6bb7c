"""The driver's seat: one client drives the instrument at a time.

Connect takes the seat and hands out a session id; the session's Hold keeps
it. When the hold ends, or a session is never held within its grace, the seat
is free at once: the instrument is brought to rest, the log says so, and the
next client's ConnectReply.notice carries the same line.
"""

import secrets
import threading
import time
from datetime import datetime, timezone

UNHELD_GRACE = 5.0  # real seconds a session has to open its hold
SEAT_FREE_WITHIN = 2.0  # real seconds a Connect waits for a taken seat
HOLD_BEAT = 0.1  # real seconds between looks at an open hold

SHUTTING_DOWN = "the instrument server is shutting down"


class SeatRefusal(Exception):
    """A request the seat refuses: the gRPC status code's name and its message."""

    def __init__(self, code, message):
        super().__init__(message)
        self.code = code
        self.message = message


def utc_text(moment):
    return moment.strftime("%Y-%m-%d %H:%M:%S UTC")


class _Session:
    def __init__(self, driver):
        self.id = secrets.token_hex(32)
        self.driver = driver
        self.since = datetime.now(timezone.utc)
        self.opened = time.monotonic()
        self.held = False

    def unheld(self):
        """Never held, and its grace is over."""
        return not self.held and time.monotonic() - self.opened > UNHELD_GRACE


class Seat:
    """The seat of the instrument's one driving client.

    rest() brings the instrument to rest and says what it did ("block off, ...");
    log(line) tells whoever runs the driver.
    """

    def __init__(self, rest, log):
        self._rest = rest
        self._log = log
        self._changed = threading.Condition()
        self._session = None
        self._resting = False
        self._notice = ""
        self._stopping = False

    def connect(self, driver):
        """Takes the seat for driver; returns the session id and the notice of
        what happened since the last seat ended."""
        with self._changed:
            self._changed.wait_for(lambda: self._stopping or not self._taken(), SEAT_FREE_WITHIN)
            if self._stopping:
                raise SeatRefusal("UNAVAILABLE", SHUTTING_DOWN)
            if self._resting:
                raise SeatRefusal("FAILED_PRECONDITION",
                                  "the instrument is being brought to rest after its last "
                                  "client's seat ended; connect again in a moment")
            if self._taken():
                raise self._taken_by()
            if self._session is not None:
                self._give_up("it never opened its hold")
            self._session = _Session(driver)
            notice, self._notice = self._notice, ""
            session = self._session.id
        watch = threading.Timer(UNHELD_GRACE + HOLD_BEAT, self._give_up_unheld, (session,))
        watch.daemon = True
        watch.start()
        return session, notice

    def admit(self, session):
        """Refuses (NOT_FOUND) a session that does not hold the seat."""
        with self._changed:
            self._require(session)

    def hold(self, session, still_open):
        """Keeps the seat for session while still_open() says so; the seat is
        freed when it ends. Call after take_hold."""
        with self._changed:
            while not self._stopping and self._is_current(session) and still_open():
                self._changed.wait(HOLD_BEAT)
            if self._is_current(session) and not self._stopping:
                self._give_up("its client closed its hold or went away")

    def take_hold(self, session):
        """Marks session held; refuses one unknown or already held."""
        with self._changed:
            self._require(session)
            if self._session.held:
                raise self._taken_by()
            self._session.held = True

    def stop(self):
        """The server shuts down: every hold ends, no session is taken any more."""
        with self._changed:
            self._stopping = True
            self._session = None
            self._changed.notify_all()

    def _require(self, session):
        if self._stopping:
            raise SeatRefusal("UNAVAILABLE", SHUTTING_DOWN)
        current = self._session
        if current is None or current.id != session or current.unheld():
            raise SeatRefusal("NOT_FOUND",
                              "the instrument has no such session (it was restarted, or the "
                              "session ended): connect again")

    def _is_current(self, session):
        return self._session is not None and self._session.id == session

    def _taken(self):
        return self._resting or (self._session is not None and not self._session.unheld())

    def _taken_by(self):
        return SeatRefusal("FAILED_PRECONDITION",
                           f"the instrument is driven by {self._session.driver} since "
                           f"{utc_text(self._session.since)}; one client drives it at a time")

    def _give_up_unheld(self, session):
        with self._changed:
            if self._is_current(session) and self._session.unheld() and not self._stopping:
                self._give_up("it never opened its hold")

    def _give_up(self, why):
        """Frees the seat and brings the instrument to rest; called with the lock
        held, which it lets go while the instrument is brought to rest."""
        driver = self._session.driver
        self._session = None
        self._resting = True
        self._changed.release()
        try:
            try:
                done = self._rest()
            except Exception as error:  # the seat is freed whatever went wrong
                done = f"bringing it to rest failed: {error}"
            said = (f"At {utc_text(datetime.now(timezone.utc))} the seat of {driver} ended "
                    f"({why}); the instrument was brought to rest: {done}")
            self._log(said)
        finally:
            self._changed.acquire()
        self._resting = False
        self._notice = said
        self._changed.notify_all()
