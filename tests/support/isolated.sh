#!/bin/sh
# Runs one end-to-end test program where its daemons can neither see nor be
# seen by any other process named VPrintD: in a private PID namespace when
# the tests run as root, else under the end-to-end lock that the demo takes
# too. In the namespace a shell is the first process: it reaps the daemons
# that the test kills (they are reparented to it), and every process left
# in the namespace ends with it.
if [ "$(id -u)" = 0 ] && unshare -p -f --mount-proc true 2>/dev/null; then
  exec unshare -p -f --mount-proc /bin/sh -c '"$@" & wait $!' isolated "$@"
fi
exec flock /tmp/vprint-e2e.lock "$@"
