#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
# Usage: scripts/deps.sh [extra-package ...]
set -euo pipefail
need=(cmake ninja-build g++ libgtest-dev ghostscript qpdf procps tmux util-linux iproute2 ncompress pkg-config
  libpappl-dev libpam0g-dev zlib1g-dev debootstrap strace "$@")
# The print services the backend and the lpd filter are tested against; the
# tests start private instances of them. Installed without their
# recommendations (discovery daemons, colour management), which the tests
# do not use.
print_services=(cups-daemon cups-client lpr cups-ipp-utils cups-filters)
missing=()
missing_services=()
for pkg in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
for pkg in "${print_services[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing_services+=("$pkg")
done
# The package test installs the .deb into a minimal Debian root, made once
# with debootstrap (minutes) and cached (tests/support/debian_root.sh), so the
# test itself stays short; where it cannot be made, that test skips.
debian_root() {
  [ "$#" -gt 0 ] || "$(dirname "$0")/../tests/support/debian_root.sh" >/dev/null 2>&1 ||
    echo "deps: no cached Debian root; the package test will skip"
}
[ ${#missing[@]} -eq 0 ] && [ ${#missing_services[@]} -eq 0 ] && { debian_root "$@"; exit 0; }
if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
  echo "deps: cannot install ${missing[*]} ${missing_services[*]} (not root or no apt-get); the checks that need them will skip"
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
# apt_install PACKAGE...: from the package lists as they are, else after updating them.
apt_install() {
  apt-get install -y -q "$@" >/dev/null 2>&1 || { apt-get update -q >/dev/null 2>&1 && apt-get install -y -q "$@" >/dev/null; }
}
[ ${#missing[@]} -eq 0 ] || apt_install "${missing[@]}"
# A machine may hold another lpd or lpr that these conflict with: then the
# tests that need them skip.
[ ${#missing_services[@]} -eq 0 ] || apt_install --no-install-recommends "${missing_services[@]}" ||
  echo "deps: cannot install ${missing_services[*]}; the print-service tests will skip"
debian_root "$@"
