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
# client calling it (systemd-socket-activate comes with systemd).
for opt in "$@"; do
  case "$opt" in
    --with-tools) packages+=(strace) ;;
    --with-net) packages+=(nftables xinetd rsh-client) ;;
    --with-fuzz) packages+=(clang libclang-rt-14-dev) ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || true
  apt-get install -y -qq "${missing[@]}"
else
  echo "Missing Debian packages. Install them with:"
  echo "  sudo apt-get install -y ${missing[*]}"
  exit 1
fi
