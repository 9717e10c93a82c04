#!/usr/bin/env bash
# Builds the suite (release preset) and writes an installation site from which
# `setup` installs it: <base>/X86PagerraVpxxInstall with the installer, the
# list of installation files, and the package archive in one piece.
# Usage: scripts/package.sh <base directory>
# Then, as root:  cd <base>/X86PagerraVpxxInstall && ./setup
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
[ $# -eq 1 ] || { echo "usage: $0 <base directory>" >&2; exit 2; }
base=$(mkdir -p "$1" && cd "$1" && pwd)
site=$base/X86PagerraVpxxInstall

scripts/deps.sh ncompress
cmake --preset release >/dev/null
programs=(vprvpxxtty VPrintD VPrintDStop vprm vpq vpoptions vprint setup)
cmake --build --preset release --target "${programs[@]}" >/dev/null
bin=$repo/build-release/bin

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pkg=$work/pkg
mkdir -p "$pkg/ppd" "$pkg/settings"
for program in vprvpxxtty VPrintD VPrintDStop vprm vpq vpoptions vprint; do cp "$bin/$program" "$pkg/"; done
# The print-service glue: the CUPS backend (setup links it into CUPS's
# backend directory) and the lpd input filter.
cp "$repo/backend/VantraPrintvpxxLpd" "$pkg/"
# The package's administration tool: "update" makes sure the printer list
# exists beside the application directory, where every program looks for it.
cat >"$pkg/vpadmin" <<'VPADMIN'
#!/bin/sh
app=$(cd "$(dirname "$0")" && pwd)
case "$1" in
update)
  list=$(dirname "$app")/M6zzprinters
  [ -f "$list" ] || : >"$list"
  echo "printer list: $list"
  ;;
*) echo "usage: vpadmin update" >&2; exit 2 ;;
esac
VPADMIN
# One line per file: mode, command wrapper in /usr/bin, owner, group.
cat >"$pkg/pkg.list" <<'LIST'
vprvpxxtty mode 755 bat vprint owner root group root
VPrintD mode 755 owner root group root
VPrintDStop mode 755 owner root group root
vprm mode 755 bat vprm owner root group root
vpq mode 755 bat vpq owner root group root
vpoptions mode 755 bat vpoptions owner root group root
vpadmin mode 755 owner root group root
vprint mode 755 owner root group root
VantraPrintvpxxLpd mode 755 owner root group root
dir ppd mode 755
dir settings mode 755
LIST
(cd "$work" && tar cf X86PagerraVpxx.tar pkg && compress -f X86PagerraVpxx.tar)

rm -rf "$site"
mkdir -p "$site"
cp "$work/X86PagerraVpxx.tar.Z" "$site/pkg_tar.z1"
cp "$bin/setup" "$site/setup"
cp "$repo/tests/fixtures/setup/setup.hlp" "$site/setup.hlp"
printf 'disks installfrom setup setup.hlp pkg_tar.z1\nend_of_list\n' >"$site/disks"
printf 'installation site' >"$site/installfrom"
echo "installation site written: $site"
ls -l "$site"
