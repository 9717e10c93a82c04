// Who may do what on the IPP server. Printing, and what IPP lets a job's
// owner do with the job, needs no account: the requesting user's name is
// only the IPP job's owner, never a local identity. Administration (the
// operations and web pages that change printers or the system) needs a
// local account in the administrators' group, checked with the system's
// authentication (PAM service auth-service) from an HTTP Basic
// Authorization header; the local socket of the sub-commands is trusted as
// PAPPL trusts it.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace vprint {

// The PAM service the passwords are checked with, and the administrators'
// group; set once before the server runs.
void SetAuthentication(const std::string& pamService, const std::string& adminGroup);

// The system's authentication callback.
http_status_t AuthorizeClient(pappl_client_t* client, const char* group, gid_t groupid, void* data);

// True when user:password passes the PAM service.
bool CheckPassword(const std::string& user, const std::string& password);

}  // namespace vprint
