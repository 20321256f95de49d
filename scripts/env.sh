# Sourced by the other scripts: common build settings.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"
GENERATOR=()
command -v ninja >/dev/null && GENERATOR=(-G Ninja)
# ccache with precompiled headers needs these; the cache itself stays in the user's cache folder.
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_BASEDIR="$ROOT"
# Worktrees of one clone share the cache: the build folder does not go into the hash.
export CCACHE_NOHASHDIR=1

# The sanitizer builds (tests) compile with clang when it is there: on the same machine it builds
# this tree two to four times faster than g++, which keeps CI short on a small machine. clang's
# ThreadSanitizer run-time fails its own check in a child that QProcess starts (14 and 16 alike), so
# the few tests that start a copy of themselves run in the AddressSanitizer build only.
SANITIZER_COMPILERS=()
command -v clang++ >/dev/null && SANITIZER_COMPILERS=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)

# configure_build <dir> <cmake args...>: configures (once) and builds.
configure_build() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" "${GENERATOR[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

# The X server of the scripts that start one (xvfb-run -s "$XVFB_SERVER_ARGS"). -noreset: a server
# resets when its last client leaves and refuses connections while it does, so test programs that
# connect and disconnect in parallel would now and then find no display.
XVFB_SERVER_ARGS="-screen 0 1280x1024x24 -noreset"
