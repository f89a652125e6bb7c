#!/bin/sh
# Generates the instrument contract's Python code from link/instrument.proto:
# instrument_pb2.py (the messages) and instrument_pb2_grpc.py (the service) in
# OUT, by default drivers/python/generated, where driver.py looks first.
#
#   drivers/python/generate.sh [OUT]
#
# Needs protoc and the gRPC plugin for Python (Debian: protobuf-compiler,
# protobuf-compiler-grpc); scripts/install-deps.sh installs both.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
contract="$here/../../link"
out=${1:-"$here/generated"}
plugin=${GRPC_PYTHON_PLUGIN:-/usr/bin/grpc_python_plugin}
if [ ! -x "$plugin" ]; then
  echo "generate.sh: no gRPC plugin for Python at $plugin: run scripts/install-deps.sh" >&2
  exit 1
fi
mkdir -p "$out"
protoc -I "$contract" --python_out="$out" \
  --plugin=protoc-gen-grpc_python="$plugin" --grpc_python_out="$out" \
  "$contract/instrument.proto"
