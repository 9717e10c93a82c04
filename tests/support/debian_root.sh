#!/bin/sh
# Prints the path of a tarball holding a minimal Debian root (debootstrap's
# minbase of the machine's own release, from the machine's own Debian
# mirror), building it first when the cache does not have it yet. The
# package test unpacks it into a throwaway directory for each run.
#
# Usage: debian_root.sh [CACHE_DIR]   (default /var/cache/vprint-tests)
# Ends with status 1 and one line on standard error saying why when the
# root cannot be made (no debootstrap, no mirror, not root, too slow).
set -eu
cache=${1:-/var/cache/vprint-tests}
limit=${VPRINT_DEBOOTSTRAP_SECONDS:-600}
. /etc/os-release
suite=${VERSION_CODENAME:-bookworm}
arch=$(dpkg --print-architecture)
tarball=$cache/debian-$suite-$arch-minbase.tar
why() { echo "no Debian root: $*" >&2; exit 1; }
[ -s "$tarball" ] && { echo "$tarball"; exit 0; }
[ "$(id -u)" = 0 ] || why "debootstrap needs root"
command -v debootstrap >/dev/null || why "debootstrap is not installed (scripts/deps.sh installs it)"
mkdir -p "$cache"
exec 8>"$cache/.lock"
flock 8  # another run may be building it
[ -s "$tarball" ] && { echo "$tarball"; exit 0; }
mirror=$(sed -n 's/^URIs: *\([^ ]*debian\)$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1)
[ -n "$mirror" ] || mirror=$(sed -n 's/^deb \(\[[^]]*\] \)\{0,1\}\(http[^ ]*\) .*/\2/p' /etc/apt/sources.list 2>/dev/null | head -1)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian
work=$(mktemp -d "$cache/build.XXXXXX")
trap 'rm -rf "$work"' EXIT
if ! timeout "$limit" debootstrap --variant=minbase "$suite" "$work/root" "$mirror" >"$work/log" 2>&1; then
  why "debootstrap $suite from $mirror failed or took over ${limit}s: $(tail -1 "$work/log")"
fi
tar -C "$work/root" -cf "$work/root.tar" . || why "cannot write the tarball in $cache"
mv "$work/root.tar" "$tarball"
echo "$tarball"
