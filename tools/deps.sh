#!/usr/bin/env bash
# Makes sure the Debian packages the build needs are installed: installs
# them when run as root, otherwise says the exact command and fails.
set -eu
packages=(g++ make cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libncurses-dev libtelnet-dev libvterm-dev)
[ "${1:-}" = "--with-tools" ] && packages+=(strace)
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
