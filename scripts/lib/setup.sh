# Shared set-up of scripts/run and scripts/test: installs what is missing, quickly when nothing is.
# Sourced, not run. Works as root and as a normal user (through sudo).

VORLENTA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
VORLENTA_PLAYWRIGHT_VERSION="1.65.2"
VORLENTA_NODE_MAJOR_MIN=20
# How many compile jobs (and test programs) run at once: VORLENTA_JOBS, else one per core.
VORLENTA_JOBS="${VORLENTA_JOBS:-$(nproc)}"
case "$VORLENTA_JOBS" in ''|*[!0-9]*|0) printf '[setup] ERROR: VORLENTA_JOBS must be a whole number above 0, not "%s"\n' "$VORLENTA_JOBS" >&2; exit 1 ;; esac

VORLENTA_DEBIAN_PACKAGES=(
  build-essential cmake ninja-build pkg-config git perl zip unzip
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 libqt6svgwidgets6
  libicu-dev libcurl4-openssl-dev nlohmann-json3-dev libssl-dev zlib1g-dev libsqlite3-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine64
  xvfb xauth chromium fonts-dejavu-core fonts-noto-cjk fonts-noto-color-emoji libxcb1-dev
  python3-srt qt6-translations-l10n
)

say() { printf '[setup] %s\n' "$*"; }
die() { printf '[setup] ERROR: %s\n' "$*" >&2; exit 1; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1; then sudo "$@"
  else die "need root rights for: $* (install sudo or run as root)"; fi
}

install_debian_packages() {
  local missing=() pkg
  for pkg in "${VORLENTA_DEBIAN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  if [ ${#missing[@]} -eq 0 ]; then return 0; fi
  command -v apt-get >/dev/null 2>&1 || die "apt-get not found; missing Debian packages: ${missing[*]}"
  say "installing Debian packages: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq || die "apt-get update failed"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    || die "apt-get install failed for: ${missing[*]}"
}

check_node() {
  command -v node >/dev/null 2>&1 || die "Node.js ${VORLENTA_NODE_MAJOR_MIN} or newer is required (playwright-core ${VORLENTA_PLAYWRIGHT_VERSION}); 'node' is not on PATH"
  command -v npm >/dev/null 2>&1 || die "npm is required to install playwright-core; 'npm' is not on PATH"
  local major
  major="$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)"
  if [ "$major" -lt "$VORLENTA_NODE_MAJOR_MIN" ]; then
    die "Node.js ${VORLENTA_NODE_MAJOR_MIN} or newer is required by playwright-core ${VORLENTA_PLAYWRIGHT_VERSION}; found $(node --version). Debian 12's own nodejs package is too old."
  fi
}

install_npm_packages() {
  local installed=""
  if [ -f "$VORLENTA_ROOT/node_modules/playwright-core/package.json" ]; then
    installed="$(node -p "require('$VORLENTA_ROOT/node_modules/playwright-core/package.json').version" 2>/dev/null || true)"
  fi
  if [ "$installed" != "$VORLENTA_PLAYWRIGHT_VERSION" ]; then
    say "installing npm packages (npm ci)"
    (cd "$VORLENTA_ROOT" && npm ci --no-audit --no-fund --loglevel=error) || die "npm ci failed"
  fi
}

vorlenta_setup() {
  install_debian_packages
  check_node
  install_npm_packages
}

vorlenta_configure_and_build() {
  local preset="$1"; shift
  local build_dir="$VORLENTA_ROOT/build/$preset"
  [ "$preset" = ci ] && build_dir="$VORLENTA_ROOT/build/default"
  if [ ! -f "$build_dir/build.ninja" ] || [ ! -f "$build_dir/CMakeCache.txt" ]; then
    (cd "$VORLENTA_ROOT" && cmake --preset "$preset" >/dev/null) || die "cmake configure ($preset) failed"
  fi
  say "building $preset with $VORLENTA_JOBS jobs (VORLENTA_JOBS sets the number)"
  (cd "$VORLENTA_ROOT" && cmake --build "$build_dir" --parallel "$VORLENTA_JOBS" "$@") || die "build ($preset) failed"
}
