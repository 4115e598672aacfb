#!/usr/bin/env bash
# Installs the Debian packages of the named groups when they are missing and
# we may (root, or sudo without a password); otherwise prints the one command
# that would.
#
#   scripts/deps.sh [build] [test] [fuzz]     (no group: build)
#
#   build  what building and running the program need (`make run`), and
#          what configuring the build with its tests needs
#   test   the tools the test suite drives (`make test`)
#   fuzz   clang and its fuzzer runtime (`make fuzz`)
set -euo pipefail

build=(
  cmake ninja-build g++ pkg-config lld
  libgtest-dev libbenchmark-dev
  libpng-dev libsdl2-dev libchafa-dev libgif-dev libcli11-dev
  libcairo2-dev fonts-dejavu-core libeigen3-dev
  libxml2-dev
)
test=(
  xvfb xauth tmux xdotool imagemagick procps
  groff-base mandoc bash
  poppler-utils
)
fuzz=(
  clang libclang-rt-14-dev
)

groups=("$@")
[[ ${#groups[@]} -gt 0 ]] || groups=(build)

packages=()
for g in "${groups[@]}"; do
  case "$g" in
    build) packages+=("${build[@]}") ;;
    test) packages+=("${test[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    *) echo "deps: unknown group '$g' (build, test or fuzz)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" && " ${missing[*]} " != *" $p "* ]]; then
    missing+=("$p")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

command="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  echo "deps: installing ${missing[*]}"
  sudo -n env DEBIAN_FRONTEND=noninteractive sh -c "$command"
else
  echo "deps: missing packages: ${missing[*]}" >&2
  echo "deps: run as root: $command" >&2
  exit 1
fi
