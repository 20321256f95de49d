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

# configure_build <dir> <cmake args...>: configures (once) and builds.
configure_build() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" "${GENERATOR[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}
