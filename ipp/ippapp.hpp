// vprint-ipp: every queue of the suite's printer list as an IPP Everywhere
// printer, on PAPPL's main loop and its sub-commands (server, printers,
// submit, jobs, status, shutdown, ...).
//
// Speaks: IPP/2.0 over HTTP (and the web interface) through PAPPL, on the
// addresses of listen-hostname (loopback unless the administrator names
// others) and on a local socket in its state directory for the
// sub-commands. Trusts: nothing a client sends. Documents are processed by
// the front end under an unprivileged account; the requesting user's name is
// only the IPP job's owner, never a local identity; administration (the
// web pages that change anything, and the administrative IPP operations)
// needs PAPPL's authentication.
#pragma once

namespace vprint {

// The whole run; returns the exit status.
int RunIppApp(int argc, char** argv);

}  // namespace vprint
