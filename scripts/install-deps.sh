#!/usr/bin/env bash
# Installs every Debian package the project builds, tests, benchmarks and
# demonstrates with. Non-interactive and idempotent: when everything is
# present it only asks dpkg and returns at once.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang-format
  # tests; clang with its runtime libraries (libFuzzer) for the fuzz targets
  libgtest-dev libgmock-dev clang libclang-rt-14-dev
  # window toolkit and looking at the window
  qt6-base-dev qt6-translations-l10n xvfb xauth imagemagick fonts-dejavu-core
  # the window's face: a free font with Tahoma's metrics (the program loads it itself)
  fonts-wine
  # Firebird client, headers, a private server for tests and the demo
  firebird-dev libfbclient2 firebird3.0-server firebird3.0-utils
  # MySQL-protocol client and its test peer
  libmariadb-dev mariadb-server
  # HTTP, XML, digests
  libcpp-httplib-dev libpugixml-dev libssl-dev
  # benchmarks
  libspdlog-dev
  # tools the scripts use
  procps iproute2 psmisc
  # the Debian package's test: its checker and file types
  lintian file
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}" >&2
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
apt_opts=(-o DPkg::Lock::Timeout=600 -y -q --no-install-recommends)
$SUDO apt-get "${apt_opts[@]:0:2}" update -q >&2 || $SUDO apt-get -o DPkg::Lock::Timeout=600 update -q >&2
# The server packages try to start their services through policy-rc.d; in a
# container that is refused, which is fine: tests start private servers.
$SUDO env RUNLEVEL=1 apt-get "${apt_opts[@]}" install "${missing[@]}" >&2
