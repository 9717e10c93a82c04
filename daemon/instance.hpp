// The daemon's place on the machine: the single-instance rule, and a
// background daemon's session, standard streams and log file.
//
// The rule: one lock file, ".VPrintD.lock" in the spool root, world-readable
// and owned by root (created by the installer and by a daemon started by
// root, which also creates a missing spool root). Every daemon locks it
// exclusively through a read-only descriptor and serves only while it holds
// the lock; sender children let go of it at once, so a sender left behind by
// a killed daemon never keeps a new daemon out. A daemon that finds the lock
// held ends at once - unless it runs as root and the holder is not root's
// daemon (a user's daemon, or any process of a user): then root takes over
// (takeover.hpp), puts a new lock file in place and takes that. A daemon
// that can open no lock file at all (no spool root and no
// right to create it) falls back to the process-name check, tries the lock
// again before every pass and ends as soon as another daemon holds it. So a
// starter that finds a daemon serving ends before it tries the lock: holding
// it even for the moment of a look would end a daemon that serves without it.
//
// Trusts: nothing about the lock file but what it locks; for root, a holder
// counts as a daemon to give way to only when the kernel shows a process of
// root running the same program file that holds the lock file open.
#pragma once

namespace vprint {

// True when another daemon serves that this one gives way to: a process of
// this program's name that leads its own session (a background daemon
// does; its senders and a starter that has not forked yet do not), other
// than this one; for a daemon run by root, only a daemon of root running
// this same program.
bool AnotherDaemonServes();

// Results of TakeDaemonLock.
inline constexpr int kLockTaken = 1;         // this process holds the lock now
inline constexpr int kLockHeld = 0;          // another daemon holds it
inline constexpr int kLockUnavailable = -1;  // no lock file can be opened

int TakeDaemonLock();
// Run as root: creates the spool root and the lock file when missing,
// without taking the lock.
void PlaceDaemonLockFile();
// True when some process holds the lock now (seen without taking it).
bool DaemonLockInUse();
// True while this process holds the lock.
bool DaemonLockHeld();
// Closes this process's descriptor of the lock (a sender child does this
// first); the lock stays with the daemon.
void ReleaseDaemonLock();

// Makes the background daemon independent of whoever started it: its own
// session, standard input from /dev/null, standard output and error
// appended to the log file VPrintD.log of the spool root (or /dev/null when
// that cannot be written).
void DetachFromStarter();
// Moves a log file grown past kLogLimitBytes aside to VPrintD.log.old and
// starts a new one.
void KeepLogBounded();
inline constexpr long kLogLimitBytes = 1L << 20;

// One line in the daemon's log: a time stamp, then the formatted text.
void DaemonLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vprint
