#!/bin/sh
# Runs one end-to-end test program where its daemons and printers meet no
# other process: in private PID and network namespaces when the tests run as
# root (so no other VPrintD is seen or stopped, and no other checkout's tests
# hold the same loopback addresses and ports), else under the end-to-end
# lock that the demo takes too. In the namespaces a shell is the first
# process: it brings up the loopback interface, reaps the daemons that the
# test kills (they are reparented to it), and every process left in the
# namespaces ends with it.
if [ "$(id -u)" = 0 ] && command -v ip >/dev/null &&
  unshare -p -f --mount-proc -n true 2>/dev/null; then
  exec unshare -p -f --mount-proc -n /bin/sh -c 'ip link set lo up && { "$@" & wait $!; }' isolated "$@"
fi
exec flock /tmp/vprint-e2e.lock "$@"
