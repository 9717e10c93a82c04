#!/bin/sh
# Runs a BSD lpd of a test's own: started by unshare in a mount namespace of
# its own, it puts the sandbox's files over the fixed paths the lpd and lpr
# of the machine use (/etc/printcap, the spool root /var/spool/lpd, /run for
# the pid file, and /dev for the local socket /dev/printer, with the few
# devices they open bound in), so the machine's own printcap, spool, socket
# and daemon are never seen or touched. lpd listens on its local socket
# only (-s), never on a network port.
#
# Usage: unshare -m --propagation private private_lpd.sh DIR QUEUE
#   DIR holds "printcap" and "config" (the suite's ".config" for QUEUE's lpd
#   spool directory). Writes DIR/ready when lpd runs, then stays as the
#   process that holds the namespace; lpr runs inside it through nsenter.
set -e
dir=$1
queue=$2
mkdir -p "$dir/ns/dev" "$dir/ns/run" "$dir/ns/spool"
for device in null zero urandom random tty; do
  : >"$dir/ns/dev/$device"
  mount --bind "/dev/$device" "$dir/ns/dev/$device"
done
mount --rbind "$dir/ns/dev" /dev
mount --bind "$dir/ns/run" /run
mount --bind "$dir/printcap" /etc/printcap
mount --bind "$dir/ns/spool" /var/spool/lpd
# The queue's spool directory as a site prepares it: the suite's .config,
# writable by the group lpd runs its filters in.
mkdir -p "/var/spool/lpd/$queue"
cp "$dir/config" "/var/spool/lpd/$queue/.config"
chown -R lp:lp "/var/spool/lpd/$queue"
chmod 2775 "/var/spool/lpd/$queue"
/usr/sbin/lpd -s
echo ready >"$dir/ready"
exec sleep 100000
