#include "ipp/ippauth.hpp"

#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>

#include <cstring>
#include <vector>

#include "ipp/followedjobs.hpp"

namespace vprint {

namespace {

std::string gPamService = "login";
std::string gAdminGroup;

struct Credentials {
  const char* user;
  const char* password;
};

// Answers PAM's prompts with the user name and password.
int Converse(int count, const pam_message** messages, pam_response** replies, void* data) {
  const auto* credentials = static_cast<const Credentials*>(data);
  auto* answers = static_cast<pam_response*>(calloc(static_cast<size_t>(count), sizeof(pam_response)));
  if (answers == nullptr) return PAM_CONV_ERR;
  for (int i = 0; i < count; ++i) {
    if (messages[i]->msg_style == PAM_PROMPT_ECHO_ON) answers[i].resp = strdup(credentials->user);
    if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF) answers[i].resp = strdup(credentials->password);
  }
  *replies = answers;
  return PAM_SUCCESS;
}

bool InGroup(const std::string& user, gid_t groupid) {
  if (groupid == static_cast<gid_t>(-1)) return true;
  passwd entry{}, *found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return false;
  if (found->pw_gid == groupid) return true;
  int count = 256;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (getgrouplist(user.c_str(), found->pw_gid, groups.data(), &count) < 0) return false;
  for (int i = 0; i < count; ++i)
    if (groups[static_cast<size_t>(i)] == groupid) return true;
  return false;
}

// A printing client is who it says it is, for its IPP jobs only: the name
// makes it the owner of the jobs it creates and lets it manage them.
void TakeRequestingUser(pappl_client_t* client) {
  ipp_t* request = papplClientGetRequest(client);
  ipp_attribute_t* name =
      request != nullptr ? ippFindAttribute(request, "requesting-user-name", IPP_TAG_NAME) : nullptr;
  const char* text = name != nullptr ? ippGetString(name, 0, nullptr) : nullptr;
  if (text != nullptr && *text != '\0' && std::strlen(text) < 256) papplClientSetUsername(client, text);
}

// Checks the Basic credentials of the request with PAM and that the user
// is in the group groupid.
http_status_t AuthenticateAdministrator(pappl_client_t* client, gid_t groupid) {
  const char* header = httpGetField(papplClientGetHTTP(client), HTTP_FIELD_AUTHORIZATION);
  if (header == nullptr || std::strncmp(header, "Basic ", 6) != 0) return HTTP_STATUS_UNAUTHORIZED;
  char decoded[512];
  int size = sizeof decoded;
  httpDecode64_2(decoded, &size, header + 6);
  char* colon = std::strchr(decoded, ':');
  if (colon == nullptr) return HTTP_STATUS_BAD_REQUEST;
  *colon = '\0';
  const std::string user = decoded, password = colon + 1;
  std::memset(decoded, 0, sizeof decoded);
  if (!CheckPassword(user, password)) {
    papplLogClient(client, PAPPL_LOGLEVEL_INFO, "Authentication of \"%s\" failed.", user.c_str());
    return HTTP_STATUS_UNAUTHORIZED;
  }
  if (!InGroup(user, groupid)) {
    papplLogClient(client, PAPPL_LOGLEVEL_INFO, "\"%s\" is not an administrator.", user.c_str());
    return HTTP_STATUS_FORBIDDEN;
  }
  papplClientSetUsername(client, user.c_str());
  return HTTP_STATUS_CONTINUE;
}

// The administrators' group id, -1 when the group does not exist.
gid_t AdminGroupId() {
  const group* found = getgrnam(gAdminGroup.c_str());
  return found != nullptr ? found->gr_gid : static_cast<gid_t>(-1);
}

}  // namespace

void SetAuthentication(const std::string& pamService, const std::string& adminGroup) {
  gPamService = pamService;
  gAdminGroup = adminGroup;
}

bool CheckPassword(const std::string& user, const std::string& password) {
  Credentials credentials{user.c_str(), password.c_str()};
  const pam_conv conversation{Converse, &credentials};
  pam_handle_t* handle = nullptr;
  int result = pam_start(gPamService.c_str(), user.c_str(), &conversation, &handle);
  if (result == PAM_SUCCESS) result = pam_authenticate(handle, PAM_SILENT);
  if (result == PAM_SUCCESS) result = pam_acct_mgmt(handle, PAM_SILENT);
  if (handle != nullptr) pam_end(handle, result);
  return result == PAM_SUCCESS;
}

http_status_t AuthorizeClient(pappl_client_t* client, const char* group, gid_t groupid, void*) {
  const bool asAdministrator = group != nullptr && *group != '\0' && gAdminGroup == group;
  // Releasing a job the suite holds sends it to a printer that failed on it
  // again: an administrator's act, whoever owns the job.
  if (!asAdministrator && RequestReleasesSuiteHold(client))
    return AuthenticateAdministrator(client, AdminGroupId());
  if (!asAdministrator) {
    TakeRequestingUser(client);
    return HTTP_STATUS_CONTINUE;
  }
  return AuthenticateAdministrator(client, groupid);
}

}  // namespace vprint
