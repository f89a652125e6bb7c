#!/usr/bin/env bash
# Installs the Debian packages the build needs, and only those that are missing.
set -euo pipefail

packages=(
  cmake ninja-build g++
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcli11-dev libpugixml-dev libcpp-httplib-dev pkg-config
  libsqlite3-dev libpq-dev postgresql
  clang libclang-rt-14-dev
  # The test command's builds link with lld: a third of the default linker's time.
  lld
  chromium
  # The report's print test reads the printed pages' text with pdftotext.
  poppler-utils
  # cpack -G DEB: dpkg-shlibdeps computes the package's dependencies, file finds
  # the programs and libraries it reads.
  dpkg-dev file
  # The instrument link across processes: gRPC and Protocol Buffers, with the
  # compiler and its gRPC plugin that generate the contract's code.
  libgrpc++-dev protobuf-compiler-grpc protobuf-compiler libprotobuf-dev
  # The example instrument driver in Python (drivers/python) and its tests.
  python3-grpcio python3-protobuf
)
# The station's page is built with Node.js and npm; a newer node already on the
# machine is kept.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
