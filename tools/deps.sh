#!/usr/bin/env bash
# Makes sure the Debian packages the build needs are installed: installs
# them when run as root, otherwise says the exact command and fails.
set -eu
# chromium and ansilove render the bulletins in their tests (the web page
# in a real browser, the ANSI screen in a real ANSI renderer); the tests
# are skipped where they are missing.
packages=(g++ make cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libncurses-dev libvterm-dev groff-base dpkg-dev chromium ansilove)
# groff-base: the tests render the manual page and check it for warnings.
# dpkg-dev: dpkg-shlibdeps, which gives the Debian package its dependencies.
# --with-tools: strace for the measuring tools; --with-fuzz: clang and
# its runtime libraries (libFuzzer, sanitizers) for `make fuzz`;
# --with-net: nftables, with which a test drops every packet of a TCP
# call in a network namespace of its own (skipped without it); and the
# door server's real parts: xinetd starting the door, Debian's rlogin
# client and PuTTY's plink calling it (systemd-socket-activate comes with
# systemd).
for opt in "$@"; do
  case "$opt" in
    --with-tools) packages+=(strace) ;;
    --with-net) packages+=(nftables xinetd rsh-client putty-tools) ;;
    --with-fuzz) packages+=(clang libclang-rt-14-dev) ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
# Another apt or dpkg (an unattended upgrade, a second build) may hold the
# package lock; apt-get then fails at once. Each apt-get here waits for the
# lock, saying so, trying again every DEPS_LOCK_POLL seconds (5) until
# DEPS_LOCK_WAIT seconds (600) have gone by since the start. Its messages
# are read in English, where the lock's is known.
lock_wait=${DEPS_LOCK_WAIT:-600}
lock_poll=${DEPS_LOCK_POLL:-5}
apt_get() {
  local status
  while :; do
    status=0
    LC_ALL=C apt-get "$@" 2>"$apt_err" || status=$?
    if [ "$status" -ne 0 ] && grep -q -e 'Could not get lock' -e 'Unable to lock' "$apt_err"; then
      if [ "$SECONDS" -lt "$lock_wait" ]; then
        echo "Another package manager holds the package lock; waiting for it (${SECONDS}s of ${lock_wait}s)"
        sleep "$lock_poll"
        continue
      fi
      echo "Gave up waiting for the package lock after ${SECONDS}s" >&2
    fi
    cat "$apt_err" >&2
    return "$status"
  done
}
if [ "$(id -u)" = 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt_err=$(mktemp)
  trap 'rm -f "$apt_err"' EXIT
  apt_get update -qq || true
  apt_get install -y -qq "${missing[@]}"
else
  echo "Missing Debian packages. Install them with:"
  echo "  sudo apt-get install -y ${missing[*]}"
  exit 1
fi
