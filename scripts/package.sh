#!/usr/bin/env bash
# Builds the suite (release preset) and writes, below a base directory:
#   X86PagerraVpxxInstall/   an installation site from which `setup` installs
#                            the suite (the installer, its help, the list of
#                            installation files and the package archive);
#   vprint-suite_<version>_<arch>.deb
#                            the same programs as a Debian package, installed
#                            into /opt/Vantra/vpxx with `apt-get install ./FILE`,
#                            whose maintainer scripts set up the spool tree,
#                            the printer list and the service as setup does.
# Usage: scripts/package.sh <base directory>
# Then, as root:  cd <base>/X86PagerraVpxxInstall && ./setup
#            or:  apt-get install <base>/vprint-suite_<version>_<arch>.deb
# VPRINT_PACKAGE_BUILD names an existing build directory to take the programs
# from instead of building the release preset (tests use it).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
[ $# -eq 1 ] || { echo "usage: $0 <base directory>" >&2; exit 2; }
base=$(mkdir -p "$1" && cd "$1" && pwd)
site=$base/X86PagerraVpxxInstall
version=1.0.0
started=$SECONDS
step() { printf '[%3ss] %s\n' "$((SECONDS - started))" "$*"; }

programs=(vprvpxxtty VPrintD VPrintDStop vprm vpq vpoptions vpadmin vprint vprint-ipp setup)
step "checking the build tools (compress, dpkg-deb)"
scripts/deps.sh ncompress dpkg-dev
if [ -n "${VPRINT_PACKAGE_BUILD:-}" ]; then
  build=$(cd "$VPRINT_PACKAGE_BUILD" && pwd)
  step "taking the programs from $build"
  cmake --build "$build" --target "${programs[@]}" setup_help | tail -1
else
  build=$repo/build-release
  step "configuring the release build in $build"
  cmake --preset release >/dev/null
  step "building ${programs[*]} (a few minutes on a fresh checkout; ninja shows its progress)"
  cmake --build --preset release --target "${programs[@]}" setup_help |
    grep --line-buffered -E '^\[[0-9]+/[0-9]+\] (Linking|Building)' | sed -u 's/^/        /' || true
fi
bin=$build/bin
for program in "${programs[@]}" setup.hlp; do [ -f "$bin/$program" ] || { echo "missing $bin/$program" >&2; exit 1; }; done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step "assembling the package files"
pkg=$work/pkg
mkdir -p "$pkg/ppd" "$pkg/settings" "$pkg/man"
for program in "${programs[@]}"; do [ "$program" = setup ] || cp "$bin/$program" "$pkg/"; done
cp docs/man/*.[18] "$pkg/man/"
# The print-service glue: the CUPS backend vprint (setup links it into CUPS's
# backend directory) and the lpd input filter.
# (docs/man/vprint.1 leads to the front end's page: man vprint opens it.)
cp "$repo/backend/VantraPrintvpxxLpd" "$pkg/"
# One line per file: mode, command wrapper in /usr/bin, owner, group.
cat >"$pkg/pkg.list" <<'LIST'
vprvpxxtty mode 755 bat vprint owner root group root
VPrintD mode 755 sbin VPrintD owner root group root
VPrintDStop mode 755 sbin VPrintDStop owner root group root
vprm mode 755 bat vprm owner root group root
vpq mode 755 bat vpq owner root group root
vpoptions mode 755 bat vpoptions owner root group root
vpadmin mode 755 bat vpadmin owner root group root
vprint mode 755 owner root group root
vprint-ipp mode 755 owner root group root
VantraPrintvpxxLpd mode 755 owner root group root
dir ppd mode 755
dir settings mode 755
dir man mode 755
LIST

step "writing the installation site $site"
(cd "$work" && tar cf X86PagerraVpxx.tar pkg && compress -f X86PagerraVpxx.tar)
rm -rf "$site"
mkdir -p "$site"
cp "$work/X86PagerraVpxx.tar.Z" "$site/pkg_tar.z1"
cp "$bin/setup" "$site/setup"
cp "$bin/setup.hlp" "$site/setup.hlp"
printf 'disks installfrom setup setup.hlp pkg_tar.z1\nend_of_list\n' >"$site/disks"
printf 'installation site' >"$site/installfrom"
chmod 755 "$site"

step "writing the Debian package"
arch=$(dpkg --print-architecture)
deb=$base/vprint-suite_${version}_${arch}.deb
root=$work/deb
app=/opt/Vantra/vpxx
doc=/usr/share/doc/vprint-suite
mkdir -p "$root$app" "$root/usr/bin" "$root/usr/sbin" "$root/usr/share/man/man1" "$root/usr/share/man/man8" \
  "$root/usr/lib/cups/backend" "$root$doc" "$root/lib/systemd/system" "$root/etc/init.d" "$root/DEBIAN"
for program in "${programs[@]}"; do [ "$program" = setup ] || install -m 755 "$bin/$program" "$root$app/"; done
install -m 755 "$repo/backend/VantraPrintvpxxLpd" "$root$app/"
install -d -m 755 "$root$app/ppd" "$root$app/settings"
# The CUPS backend is a file of the package at CUPS's backend path, so a
# CUPS installed later finds it; it takes the suite from /opt/Vantra/vpxx.
install -m 755 "$bin/vprint" "$root/usr/lib/cups/backend/vprint"
# Manual pages of what the package ships (setup is not part of it); the
# page of the command users type, vprint, is the front end's.
for page in docs/man/*.1; do install -m 644 "$page" "$root/usr/share/man/man1/"; done
for page in docs/man/*.8; do [ "$(basename "$page")" = setup.8 ] || install -m 644 "$page" "$root/usr/share/man/man8/"; done
rm -f "$root/usr/share/man/man1/vprint.1"
gzip -9n "$root"/usr/share/man/man*/*
ln -s vprvpxxtty.1.gz "$root/usr/share/man/man1/vprint.1.gz"
# The command wrappers setup writes: the caller's directory, then the program;
# the daemon's start and stop commands where administrators look for them.
for pair in bin/vprint:vprvpxxtty bin/vprm:vprm bin/vpq:vpq bin/vpoptions:vpoptions bin/vpadmin:vpadmin \
  sbin/VPrintD:VPrintD sbin/VPrintDStop:VPrintDStop; do
  printf '#!/bin/sh\n\nVPrintFileSourceDir=`pwd`\nexport VPrintFileSourceDir\ncd %s\n%s/%s "$@"\n' \
    "$app" "$app" "${pair#*:}" >"$root/usr/${pair%%:*}"
  chmod 755 "$root/usr/${pair%%:*}"
done
# Documentation every Debian package carries.
released=$(git log -1 --format=%cD 2>/dev/null || date -R)
cat >"$root$doc/copyright" <<COPYRIGHT
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: vprint-suite
Upstream-Contact: vprint maintainers <root@localhost>

Files: *
Copyright: the vprint maintainers
License: unstated
 The source tree states no license; ask the maintainers before you
 redistribute it.
COPYRIGHT
printf 'vprint-suite (%s) unstable; urgency=medium\n\n  * Release %s: spool daemon, front end, queue tools, CUPS backend and lpd\n    filter.\n\n -- vprint maintainers <root@localhost>  %s\n' \
  "$version" "$version" "$released" | gzip -9n >"$root$doc/changelog.gz"
chmod 644 "$root$doc/copyright" "$root$doc/changelog.gz"
cat >"$root/lib/systemd/system/vprintd.service" <<UNIT
[Unit]
Description=Vantra print daemon VPrintD
Documentation=man:VPrintD(8)
After=local-fs.target network.target

[Service]
Type=forking
ExecStart="$app/VPrintD"
KillMode=control-group
Restart=on-failure
RestartSec=5

[Install]
WantedBy=multi-user.target
UNIT
# For a machine booted without systemd: an init script that update-rc.d
# links into the runlevels (with systemd the unit above takes its place).
cat >"$root/etc/init.d/vprintd" <<INIT
#!/bin/sh
### BEGIN INIT INFO
# Provides:          vprintd
# Required-Start:    \$local_fs \$network \$remote_fs
# Required-Stop:     \$local_fs \$network \$remote_fs
# Default-Start:     2 3 4 5
# Default-Stop:      0 1 6
# Short-Description: Vantra print daemon VPrintD
### END INIT INFO
[ -x $app/VPrintD ] || exit 0
case "\$1" in
  start) $app/VPrintD </dev/null >/dev/null 2>&1 ;;
  stop) $app/VPrintDStop >/dev/null 2>&1; exit 0 ;;
  restart|force-reload) $app/VPrintDStop >/dev/null 2>&1; $app/VPrintD </dev/null >/dev/null 2>&1 ;;
  status) pidof VPrintD >/dev/null && echo "VPrintD is running" || { echo "VPrintD is not running"; exit 3; } ;;
  *) echo "usage: \$0 start|stop|restart|force-reload|status" >&2; exit 2 ;;
esac
INIT
chmod 755 "$root/etc/init.d/vprintd"
# vprint-ipp, the queues as IPP Everywhere printers: its unit and init script.
sed "s#@APP@#$app#g" "$repo/ipp/service/vprint-ipp.service.in" >"$root/lib/systemd/system/vprint-ipp.service"
sed "s#@APP@#$app#g" "$repo/ipp/service/vprint-ipp.init.in" >"$root/etc/init.d/vprint-ipp"
chmod 755 "$root/etc/init.d/vprint-ipp"
cat >"$root/DEBIAN/conffiles" <<CONFFILES
/etc/init.d/vprintd
/etc/init.d/vprint-ipp
CONFFILES
cat >"$root/DEBIAN/control" <<CONTROL
Package: vprint-suite
Version: $version
Architecture: $arch
Maintainer: vprint maintainers <root@localhost>
Section: misc
Priority: optional
Depends: libc6, libstdc++6, libpappl1, init-system-helpers
Recommends: ghostscript
Suggests: cups
Description: printer-support suite: spool daemon, front end and queue tools
 The print daemon VPrintD delivers queued jobs to network printers, devices
 and print-service queues; vprvpxxtty (command vprint) prepares jobs from
 PPD files; vprm, vpq, vpoptions and vpadmin manage queues and printers.
 The CUPS backend vprint and an lpd input filter hand print-service jobs to
 the suite. Ghostscript converts PDF documents.
CONTROL
# The service is started and stopped only through invoke-rc.d and
# deb-systemd-invoke, so a policy-rc.d (chroots, image builds) decides
# whether it runs; enabling it at boot goes through update-rc.d and
# deb-systemd-helper.
cat >"$root/DEBIAN/postinst" <<POSTINST
#!/bin/sh
set -e
if [ "\$1" = configure ]; then
  install -d -m 775 /var/spool/Vantra /var/spool/Vantra/vpxx
  [ -e $app/.PrintError ] || install -m 644 /dev/null $app/.PrintError
  (cd $app && ./vpadmin update)
  if [ -x /usr/bin/deb-systemd-helper ]; then
    for unit in vprintd.service vprint-ipp.service; do
      deb-systemd-helper unmask \$unit >/dev/null || true
      deb-systemd-helper enable \$unit >/dev/null || true
    done
  fi
  if command -v update-rc.d >/dev/null 2>&1; then
    update-rc.d vprintd defaults >/dev/null
    update-rc.d vprint-ipp defaults >/dev/null
  fi
  if [ -d /run/systemd/system ]; then
    systemctl --system daemon-reload >/dev/null || true
    deb-systemd-invoke restart vprintd.service vprint-ipp.service >/dev/null || true
  elif command -v invoke-rc.d >/dev/null 2>&1; then
    invoke-rc.d vprintd restart || true
    invoke-rc.d vprint-ipp restart || true
  fi
  echo "The print daemon runs as the service vprintd, the IPP printers as vprint-ipp (unless this system's policy-rc.d forbids starting them)."
  echo "Add a printer: vpadmin add QUEUE --address HOST --ppd FILE.ppd --default"
fi
POSTINST
cat >"$root/DEBIAN/prerm" <<PRERM
#!/bin/sh
set -e
case "\$1" in
  remove|upgrade|deconfigure)
    if [ -d /run/systemd/system ]; then
      deb-systemd-invoke stop vprint-ipp.service vprintd.service >/dev/null || true
    elif command -v invoke-rc.d >/dev/null 2>&1; then
      invoke-rc.d vprint-ipp stop || true
      invoke-rc.d vprintd stop || true
    fi ;;
esac
PRERM
# Removing keeps the queued jobs, the printer list, PPD files and settings;
# purging also removes them, the daemon's log and lock and every other file
# the suite made.
cat >"$root/DEBIAN/postrm" <<POSTRM
#!/bin/sh
set -e
[ -d /run/systemd/system ] && systemctl --system daemon-reload >/dev/null 2>&1 || true
if [ "\$1" = remove ] && [ -x /usr/bin/deb-systemd-helper ]; then
  deb-systemd-helper mask vprintd.service vprint-ipp.service >/dev/null || true
fi
if [ "\$1" = purge ]; then
  if command -v update-rc.d >/dev/null 2>&1; then
    update-rc.d vprintd remove >/dev/null || true
    update-rc.d vprint-ipp remove >/dev/null || true
  fi
  if [ -x /usr/bin/deb-systemd-helper ]; then
    deb-systemd-helper purge vprintd.service vprint-ipp.service >/dev/null || true
    deb-systemd-helper unmask vprintd.service vprint-ipp.service >/dev/null || true
  fi
  rm -rf /var/spool/Vantra/vpxx $app
  rm -f /var/spool/Vantra/VPrintD.log /var/spool/Vantra/VPrintD.log.old /var/spool/Vantra/.VPrintD.lock \\
    /var/spool/Vantra/.VPrintD.sock /opt/Vantra/M6zzprinters /opt/Vantra/.M6zzprinters.lock
  rm -f /opt/Vantra/.M6zzprinters.* /opt/Vantra/M6zzprinters.* /opt/Vantra/M6zzholdafter*
  rmdir /var/spool/Vantra /opt/Vantra 2>/dev/null || true
fi
POSTRM
chmod 755 "$root/DEBIAN/postinst" "$root/DEBIAN/prerm" "$root/DEBIAN/postrm"
dpkg-deb --root-owner-group --build "$root" "$deb" >/dev/null

step "done"
echo "installation site: $site"
ls -l "$site" | sed 's/^/  /'
echo "Debian package:    $deb ($(du -k "$deb" | cut -f1) kB)"
dpkg-deb --contents "$deb" | awk '{print "  " $6}' | grep -v '/$' | head -40
