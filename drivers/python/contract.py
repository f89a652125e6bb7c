"""The instrument contract, as generated from link/instrument.proto.

The generated modules are looked for on the module path, then in generated/
beside this file (where generate.sh puts them by default). Which message
answers a command is read from the contract's own `answers` options, so it is
spelled once, in the .proto.
"""

import os
import sys

sys.path.append(os.path.join(os.path.dirname(os.path.abspath(__file__)), "generated"))

try:
    import instrument_pb2 as pb
    import instrument_pb2_grpc as pb_grpc
except ImportError as missing:
    raise ImportError(
        f"the contract's Python code cannot be loaded ({missing}): generate it with "
        "drivers/python/generate.sh, and install python3-grpcio and python3-protobuf "
        "with scripts/install-deps.sh") from missing

__all__ = ["pb", "pb_grpc", "reply_message_of", "contract_commands"]


def _reply_messages():
    table = {}
    for message in pb.DESCRIPTOR.message_types_by_name.values():
        for command in message.GetOptions().Extensions[pb.answers]:
            table[command] = message
    return table


_REPLIES = _reply_messages()


def contract_commands():
    """Every command of the contract."""
    return set(_REPLIES)


def reply_message_of(command):
    """The message class that answers command; None for a command that answers
    only its status. KeyError for a command the contract does not have."""
    message = _REPLIES[command]
    if message is pb.StatusOnly.DESCRIPTOR:
        return None
    return getattr(pb, message.name)
