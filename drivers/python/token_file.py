"""The access token's file, by the contract's rules.

The token is 32 random bytes in hex, kept in a file only its owner can read.
A file that is there is read, and refused when it is no regular file, belongs
to another user, can be read by group or others, or holds a token weaker than
a generated one. A file that is not there is made: created without following a
link and never over a file already there.
"""

import math
import os
import secrets
import stat
import string

TOKEN_BYTES = 32
OWNER_ONLY = 0o600


class TokenFileError(Exception):
    def __init__(self, path, what):
        super().__init__(f"the token file {path} {what}")


def _bits_each(token):
    """The bits of each character, by the smallest usual alphabet that holds
    them all: hex, letters and digits, or printable."""
    if all(c in string.hexdigits for c in token):
        return 4.0
    if all(c.isascii() and c.isalnum() for c in token):
        return math.log2(62)
    return math.log2(94)


def read_token(path):
    """The token on the file's first line."""
    try:
        # Not blocking on a FIFO; the file's own owner and mode, not a name's.
        descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    except OSError as error:
        raise TokenFileError(path, f"cannot be read: {error.strerror}") from error
    with os.fdopen(descriptor, "rb") as file:
        info = os.fstat(file.fileno())
        if not stat.S_ISREG(info.st_mode):
            raise TokenFileError(path, "is no regular file")
        if info.st_uid != os.geteuid():
            raise TokenFileError(path, "belongs to another user; a token file must be the "
                                       "user's own")
        if info.st_mode & (stat.S_IRWXG | stat.S_IRWXO):
            raise TokenFileError(path, "can be read by others than its owner; make it private "
                                       f"(chmod 600 {path})")
        text = file.read(1024).decode("utf-8", "replace")
    token = text.split("\n", 1)[0].rstrip("\r ")
    if not token:
        raise TokenFileError(path, "holds no token")
    if len(token) * _bits_each(token) < 8 * TOKEN_BYTES:
        raise TokenFileError(path, f"holds a token weaker than {TOKEN_BYTES} random bytes "
                                   f"({len(token)} characters); remove it and let the driver "
                                   "make one")
    return token


def write_new_token(path):
    """A new token, written to a new file at path (mode 0600)."""
    token = secrets.token_hex(TOKEN_BYTES)
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC
    try:
        descriptor = os.open(path, flags, OWNER_ONLY)
    except FileExistsError as error:
        raise TokenFileError(path, "is there already (a file or a link): it is not "
                                   "overwritten") from error
    except OSError as error:
        raise TokenFileError(path, f"cannot be written: {error.strerror}") from error
    with os.fdopen(descriptor, "w") as file:
        os.fchmod(file.fileno(), OWNER_ONLY)
        file.write(token + "\n")
    return token


def token_from(path):
    """The token in path, made when the file is not there; and whether it was made."""
    if os.path.lexists(path):
        return read_token(path), False
    folder = os.path.dirname(path)
    if folder:
        os.makedirs(folder, mode=0o700, exist_ok=True)
    return write_new_token(path), True
