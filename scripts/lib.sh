# shellcheck shell=bash
# Sourced by the scripts of this folder: the project root, the Wine environment, the configure step
# and the one way to get a display.
#
# Names in scripts/: lower case, words joined by "-". Files that are run with `bash` or sourced end in
# .sh (run.sh and test.sh, the two entry points, and this library); commands that CMake, CTest or
# another script start directly have no extension (setup-deps, wine-prefix, wine-run, package,
# check-package, screenshots). Functions and variables shared from here start with hx_.

hx_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck disable=SC2034  # used by the scripts that source this file
hx_jobs=${HX_JOBS:-2}

# The project's own Wine prefix (a CJK font linked, see wine-prefix), quiet, without Mono and Gecko.
export WINEPREFIX=${WINEPREFIX:-$HOME/.cache/harlomyx/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# The time every release file carries (zip entries, .deb members, the changelog), when neither
# SOURCE_DATE_EPOCH nor git gives one (a tree that is not a git checkout): 2026-01-01 00:00:00 UTC.
hx_fallback_epoch=1767225600

# The code page each user guide of resources/*.txt has its name stored in within the zips, when the
# name is not ASCII: that of the Windows whose users read it, whose built-in zip folders read names
# in the system's code page (scripts/package, scripts/check-package).
# shellcheck disable=SC2034  # used by the scripts that source this file
declare -gA hx_guide_code_pages=([使用说明.txt]=cp936 [使用說明.txt]=cp950)

# hx_source_date_epoch: exports SOURCE_DATE_EPOCH (as set, else the time of the checked-out commit,
# else $hx_fallback_epoch), so that two builds of one commit make the same bytes.
hx_source_date_epoch() {
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$hx_root" log -1 --format=%ct 2>/dev/null) || SOURCE_DATE_EPOCH=
    [ -n "$SOURCE_DATE_EPOCH" ] || SOURCE_DATE_EPOCH=$hx_fallback_epoch
  fi
  export SOURCE_DATE_EPOCH
}

# hx_configure BUILD_DIR CMAKE_ARGS...: configures the build folder (Ninja for a new one). BUILD_DIR
# is taken from the project root unless it is absolute.
hx_configure() {
  local dir=$1 generator=()
  shift
  [[ $dir == /* ]] || dir=$hx_root/$dir
  [ -f "$dir/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S "$hx_root" -B "$dir" "${generator[@]}" "$@"
}

# hx_configure_linux [BUILD_DIR]: configures BUILD_DIR (default build/linux) for the Linux programs,
# their tests and their packages, with the benchmarks.
hx_configure_linux() {
  hx_configure "${1:-build/linux}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHX_BUILD_LINUX=ON -DHX_BUILD_BENCH=ON
}

# hx_configure_windows win64|win32 [BUILD_ROOT]: configures BUILD_ROOT/win64 (x86_64) or
# BUILD_ROOT/win32 (i686), Release; BUILD_ROOT is build unless given.
hx_configure_windows() {
  local toolchain
  case $1 in
    win64) toolchain=x86_64 ;;
    win32) toolchain=i686 ;;
    *) echo "hx_configure_windows: win64 or win32, not '$1'" >&2; return 2 ;;
  esac
  hx_configure "${2:-build}/$1" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$hx_root/cmake/toolchain-mingw-$toolchain.cmake"
}

# hx_record_sums FILE...: writes each file's SHA-256 into the SHA256SUMS beside it, in place of an
# older line for the same name; lines of files no longer there go, and the rest stay sorted by name
# (`sha256sum -c SHA256SUMS` in that folder checks them all).
hx_record_sums() {
  local file dir name sum
  for file in "$@"; do
    dir=$(dirname "$file")
    name=$(basename "$file")
    sum=$(cd "$dir" && sha256sum -- "$name") || return
    (
      cd "$dir" || exit
      {
        if [ -f SHA256SUMS ]; then
          while IFS= read -r line; do
            # "<64 hex digits>  <name>": keep the lines of the other files still there.
            if [ "${line:66}" != "$name" ] && [ -f "${line:66}" ]; then
              printf '%s\n' "$line"
            fi
          done <SHA256SUMS
        fi
        printf '%s\n' "$sum"
      } | LC_ALL=C sort -k2 >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS
    ) || return
  done
}

# The Debian packages (scripts/package-desktop, scripts/package-watch). Run from the project root.

# hx_deb_docs ROOT PACKAGE VERSION: what every package holds in usr/share/doc/PACKAGE: the copyright
# (machine-readable) and a changelog dated SOURCE_DATE_EPOCH, compressed without name or time.
hx_deb_docs() {
  local doc=$1/usr/share/doc/$2 version=$3
  mkdir -p "$doc"
  cp resources/linux/copyright "$doc/copyright"
  printf 'harlomyx (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- Harlomyx <hx@example.org>  %s\n' \
    "$version" "$version" "$(LC_ALL=C date -u -R -d @"$SOURCE_DATE_EPOCH")" | gzip -9n >"$doc/changelog.gz"
}

# hx_deb_depends STAGE PACKAGE PROGRAM: the package dependencies of the shared libraries PROGRAM
# (a path in STAGE/PACKAGE) links, from dpkg-shlibdeps.
hx_deb_depends() {
  local stage=$1 package=$2 program=$3
  mkdir -p "$stage/debian"
  printf 'Source: harlomyx\n\nPackage: %s\nArchitecture: any\n' "$package" >"$stage/debian/control"
  (cd "$stage" && dpkg-shlibdeps -O "$package/$program" 2>/dev/null) | sed -n 's/^shlibs:Depends=//p'
}

# hx_deb_installed_size ROOT: the KiB its files take, each rounded up to whole KiB (what
# dpkg-gencontrol counts), whatever file system holds them.
hx_deb_installed_size() {
  find "$1" -path "$1/DEBIAN" -prune -o \( -type f -o -type l \) -printf '%s\n' |
    awk '{ kib += int(($1 + 1023) / 1024) } END { print kib + 0 }'
}

# hx_deb_build ROOT DEB: builds DEB from ROOT (its DEBIAN/control written) with the same bytes for
# the same files: DEBIAN/md5sums (conffiles left out, as dh_md5sums does), every time at
# SOURCE_DATE_EPOCH, folders 0755, files 0644 or 0755 when executable, all owned by root, in
# dpkg-deb's sorted order; then its line in the SHA256SUMS beside it.
hx_deb_build() {
  local root=$1 deb=$2
  (
    cd "$root" || exit
    find . -path ./DEBIAN -prune -o -type f -printf '%P\n' | LC_ALL=C sort |
      { if [ -f DEBIAN/conffiles ]; then grep -vxF -f <(sed 's|^/||' DEBIAN/conffiles); else cat; fi } |
      tr '\n' '\0' | xargs -0r md5sum >DEBIAN/md5sums
  ) || return
  find "$root" -type d -exec chmod 0755 {} + || return
  find "$root" -type f -perm /u+x -exec chmod 0755 {} + || return
  find "$root" -type f ! -perm /u+x -exec chmod 0644 {} + || return
  find "$root" -exec touch -h -d @"$SOURCE_DATE_EPOCH" {} + || return
  mkdir -p "$(dirname "$deb")"
  dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null || return
  hx_record_sums "$deb"
}

# hx_start_display: a virtual X display of our own while $DISPLAY is empty (a set one is left
# alone); sets DISPLAY. hx_stop_display ends what hx_start_display started.
hx_display_pid=

hx_start_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  local fdfile
  fdfile=$(mktemp)
  # -displayfd: Xvfb picks a free display number and writes it here once it accepts clients.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  hx_display_pid=$!
  local tries=0
  while [ ! -s "$fdfile" ]; do
    if ! kill -0 "$hx_display_pid" 2>/dev/null || [ $((tries += 1)) -gt 100 ]; then
      echo "cannot start Xvfb" >&2
      rm -f "$fdfile"
      hx_display_pid=
      return 1
    fi
    sleep 0.1
  done
  local number
  number=$(tr -d '[:space:]' <"$fdfile")
  export DISPLAY=":$number"
  rm -f "$fdfile"
}

hx_stop_display() {
  if [ -n "$hx_display_pid" ]; then
    kill "$hx_display_pid" 2>/dev/null || true
    wait "$hx_display_pid" 2>/dev/null || true
    hx_display_pid=
    unset DISPLAY
  fi
}
