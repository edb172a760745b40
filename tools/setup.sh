#!/usr/bin/env bash
# What `make test` and CI need on a Debian machine, in one list: the build
# tools, the test and benchmark libraries, Eigen, and the programs the tests
# compare with or drive (ngspice, rsvg-convert, chromium, tmux, valgrind,
# man), with clang and its fuzzer runtime for the fuzz targets. `make run` needs none of
# it beyond cmake, make and g++, and never runs this.
#
# Run as root, it installs whatever is missing (apt-get, non-interactive).
# Run as anyone else, it prints the one apt-get line that would and stops
# with status 1. Status 0 when everything is there.
set -euo pipefail

# Each package, and how to tell that it is there: a command on the PATH, a
# file, or a file pattern.
packages=(
  "cmake            command cmake"
  "make             command make"
  "g++              command g++"
  "libgtest-dev     file    /usr/include/gtest/gtest.h"
  "libgmock-dev     file    /usr/include/gmock/gmock.h"
  "libbenchmark-dev file    /usr/include/benchmark/benchmark.h"
  "libeigen3-dev    file    /usr/include/eigen3/Eigen/Core"
  "ngspice          command ngspice"
  "hyperfine        command hyperfine"
  "librsvg2-bin     command rsvg-convert"
  "chromium         command chromium"
  "tmux             command tmux"
  "valgrind         command valgrind"
  "man-db           command man"
  "groff-base       command groff"
  "clang            command clang++"
  "libclang-rt-dev  pattern /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a"
)

present() {
  local kind=$1 what=$2
  case $kind in
    # bash names a file it cannot run when it finds no other: that is none.
    command) [ -x "$(command -v "$what" 2>/dev/null)" ] ;;
    file) [ -e "$what" ] ;;
    pattern) compgen -G "$what" >/dev/null ;;
  esac
}

missing=()
for entry in "${packages[@]}"; do
  read -r package kind what <<< "$entry"
  present "$kind" "$what" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
  {
    echo "${0##*/}: this machine lacks what the tests need: ${missing[*]}"
    echo "Install it as root, then run make test again:"
    echo "  apt-get install ${missing[*]}"
  } >&2
  exit 1
fi

echo "${0##*/}: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
