#!/usr/bin/env bash
# Installs what is missing, then builds and tests everything:
#   native   build/native: core and settings tests on Linux
#   asan     build/asan:   the native tests again, built with clang, AddressSanitizer and
#                          UndefinedBehaviorSanitizer
#   tsan     build/tsan:   the native tests again, built with clang and ThreadSanitizer
#   linux    build/linux:  the Linux front end (Qt 6): platform, window and logind tests, the end-to-end
#                          runs on a virtual display, and its .deb package in dist/ (lintian, its
#                          AppStream metainfo and desktop entry checked); the headless watcher
#                          (harlomyx-watch): its tests, its end-to-end runs and its own .deb in dist/
#   win64    build/win64:  the x86_64 Windows build; its tests run under Wine on a virtual display
#   win32    build/win32:  the i686 Windows build, compiled, and its import check (no Wine). Its
#                          programs and tests cannot run: these machines run no 32-bit code (Debian's
#                          wine32 stops at "Exec format error"; QEMU's user mode does not run Wine)
#   i386     build/i386:   core/ and settings/ with the i686 build's type sizes (32-bit size_t, long
#                          and pointers): the native tests as a static 32-bit Linux program under QEMU
#   package  dist/:        the two downloads for Windows users (scripts/package), then their contents
#                          and dist/SHA256SUMS checked (scripts/check-package)
#   reproducible           the zips and the .debs built again from nothing in another folder
#                          (scripts/check-reproducible): the same bytes, or the differing file named
#   fuzz     build/fuzz:   the .part.met reader, External Connections answers, canceled.met and the
#                          clients' configuration files under
#                          libFuzzer with clang's sanitizers, $HX_FUZZ_SECONDS (default 90) seconds
#                          shared between them; a crash fails it
# Every phase runs even when an earlier one failed; the summary lists them all, and the exit status
# is non-zero when any step failed.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$hx_root"

bash scripts/setup-deps

trap hx_stop_display EXIT
trap 'exit 130' INT TERM

summary=()
failed=0

# step NAME COMMAND...: runs the command, times it and records the outcome.
step() {
  local name=$1 start status=0
  shift
  echo
  echo "==== $name: $*"
  start=$(date +%s)
  "$@" || status=$?
  local seconds=$(($(date +%s) - start))
  if [ "$status" -eq 0 ]; then
    summary+=("$(printf '%-22s ok      %5ss' "$name" "$seconds")")
  else
    summary+=("$(printf '%-22s FAILED  %5ss  (exit %s)' "$name" "$seconds" "$status")")
    failed=1
  fi
  return "$status"
}

skip() {
  summary+=("$(printf '%-22s skipped' "$1")")
}

# Called in a condition, so errexit is off inside: every failure is checked by hand.
win_ctest() {  # the x86_64 tests, under Wine on one virtual display for the whole run
  scripts/wine-prefix || return
  hx_start_display || return
  local status=0
  (cd build/win64 && ctest --output-on-failure --no-tests=error) || status=$?
  hx_stop_display
  return "$status"
}

# Native
if step "native configure" hx_configure build/native -DCMAKE_BUILD_TYPE=Debug -DHX_BUILD_LINUX=OFF &&
   step "native build" cmake --build build/native -j"$hx_jobs"; then
  step "native tests" bash -c 'cd build/native && ctest --output-on-failure --no-tests=error' || true
else
  skip "native tests"
fi

# The native tests under clang's sanitizers; GoogleTest is built in the same folder with the same
# flags. Any report fails the phase.
sanitized_tests() {  # DIR FLAGS [NAME=VALUE...]: the options for the run
  local dir=$1 flags=$2
  shift 2
  CXX=clang++ hx_configure "$dir" -DCMAKE_BUILD_TYPE=Debug -DHX_BUILD_LINUX=OFF -DHX_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$flags -fno-omit-frame-pointer -O1" -DCMAKE_EXE_LINKER_FLAGS="$flags" || return
  cmake --build "$dir" -j"$hx_jobs" --target hx_core_tests || return
  (cd "$dir" && env "$@" ctest --output-on-failure --no-tests=error -R '^core_tests$')
}
step "asan+ubsan tests" sanitized_tests build/asan "-fsanitize=address,undefined -fno-sanitize-recover=all" \
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 || true
step "tsan tests" sanitized_tests build/tsan "-fsanitize=thread" TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 || true

# Fuzzing
step "fuzz" bash scripts/fuzz.sh "${HX_FUZZ_SECONDS:-90}" || true

# Linux front end
deb_arch=$(dpkg-architecture -qDEB_HOST_ARCH)
if step "linux configure" hx_configure_linux build/linux &&
   step "linux build" cmake --build build/linux -j"$hx_jobs"; then
  step "linux tests" bash -c 'cd build/linux && ctest --output-on-failure --no-tests=error -R "^linux_"' || true
  step "linux package" bash -c "scripts/package-desktop build/linux dist &&
    scripts/check-package-desktop dist/harlomyx_*_$deb_arch.deb" || true
  step "linux watch package" bash -c "scripts/package-watch build/linux dist &&
    scripts/check-package-watch dist/harlomyx-watch_*_$deb_arch.deb" || true
else
  skip "linux tests"
  skip "linux package"
  skip "linux watch package"
fi

# Windows x86_64
win64_built=false
if step "win64 configure" hx_configure_windows win64 &&
   step "win64 build" cmake --build build/win64 -j"$hx_jobs"; then
  win64_built=true
  step "win64 tests (Wine)" win_ctest || true
else
  skip "win64 tests (Wine)"
fi

# Windows i686: compiled and linked, the imports checked
win32_built=false
if step "win32 configure" hx_configure_windows win32 &&
   step "win32 build" cmake --build build/win32 -j"$hx_jobs"; then
  win32_built=true
  step "win32 import check" \
    bash -c 'cd build/win32 && ctest --output-on-failure --no-tests=error -R _imports$' || true
else
  skip "win32 import check"
fi
# The platform-free code at 32 bits (size_t, long and pointers as in the i686 build)
if step "i386 configure" hx_configure build/i386 -DCMAKE_BUILD_TYPE=Debug -DHX_BUILD_LINUX=OFF \
     -DHX_BUILD_BENCH=OFF -DCMAKE_TOOLCHAIN_FILE="$hx_root/cmake/toolchain-linux-i386.cmake" &&
   step "i386 build" cmake --build build/i386 -j"$hx_jobs" --target hx_core_tests; then
  step "i386 core tests (QEMU)" \
    bash -c 'cd build/i386 && ctest --output-on-failure --no-tests=error -R ^core_tests$' || true
else
  skip "i386 core tests (QEMU)"
fi

# The downloads, from the two Windows builds; then every release file built again elsewhere
if $win64_built && $win32_built && step "package" scripts/package; then
  step "package check" scripts/check-package || true
  step "reproducible" scripts/check-reproducible || true
else
  skip "package"
  skip "package check"
  skip "reproducible"
fi

echo
echo "==== Summary"
printf '  %s\n' "${summary[@]}"
if [ "$failed" -ne 0 ]; then
  echo "FAILED"
  exit 1
fi
echo "All passed."
