/*
 * Lets a CUPS backend establish whom a job belongs to and then act as that user. parseJob reads
 * the backend's arguments, and confirmOwner looks up the claimed user, refuses root and demands
 * that the scheduler's AUTH_USERNAME and AUTH_UID agree. originatingHost asks the scheduler over
 * its local socket where the job came from, and dropPrivileges then becomes the confirmed Owner
 * for good. confirmOwner must fill Owner before dropPrivileges uses it.
 */
#include "printer/JobOwner.h"

#include "printer/Status.h"

#include <cups/cups.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace cpw2 {

namespace {

// The scheduler's local socket, where CUPS_SERVER names none.
constexpr const char* SchedulerSocket = "/run/cups/cups.sock";

} // namespace

// Gives 0 for null, empty, trailing text, overflow, zero or negative input: "42" gives 42, while
// "42x", "-3" and "0" give 0.
long positiveNumber(const char* text)
{
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    return errno == 0 && *end == '\0' && n > 0 ? n : 0;
}

bool isLocalHost(const std::string& host)
{
    return host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]" || host == "[v1.::1]";
}

bool parseJob(int argc, char* argv[], Job& job)
{
    // The CUPS backend arguments are job id, user, title, copies and options, plus a file when
    // there are seven; copies is not read. The fields point into argv.
    if (argc < 6 || argc > 7)
        return false;
    // A malformed id becomes 0 instead of failing the parse.
    job.id = static_cast<int>(positiveNumber(argv[1]));
    job.owner = argv[2];
    job.title = argv[3];
    job.options = argv[5];
    // A null file means the job arrives on stdin.
    job.file = argc == 7 ? argv[6] : nullptr;
    return true;
}

const char* confirmOwner(const std::string& claimed, Owner& owner, std::string& why)
{
    // The Owner fields are filled before the root check, so a caller sees the looked-up name even
    // on refusal.
    errno = 0;
    const passwd* pw = ::getpwnam(claimed.c_str());
    if (!pw) {
        why = "No user \"" + claimed + "\" on this machine";
        return reason::UnknownOwner;
    }
    // getpwnam's storage is reused by later lookups.
    owner.name = pw->pw_name;
    owner.home = pw->pw_dir;
    owner.uid = pw->pw_uid;
    owner.gid = pw->pw_gid;
    if (owner.uid == 0) {
        why = "Refusing a job of \"" + claimed + "\" (uid 0)";
        return reason::RootOwner;
    }
    // Without the scheduler's word the name is only a claim (a queue whose policy was changed): fail closed.
    const char* authName = std::getenv("AUTH_USERNAME");
    const char* authUid = std::getenv("AUTH_UID");
    if (!authName || !*authName) {
        why = "The scheduler did not authenticate the job's owner \"" + claimed +
              "\" (the queue needs the printer's operation policy)";
        return reason::UnprovenOwner;
    }
    if (claimed != authName) {
        why = "The job is for \"" + claimed + "\" but the scheduler authenticated \"" + authName + "\"";
        return reason::UnprovenOwner;
    }
    // AUTH_UID is optional; when present, a value that does not parse becomes 0, which differs
    // from any owner that passed the root check.
    if (authUid && *authUid && std::strtoul(authUid, nullptr, 10) != owner.uid) {
        why = "The job is for uid " + std::to_string(owner.uid) + " but the scheduler authenticated uid " + authUid;
        return reason::UnprovenOwner;
    }
    return nullptr;
}

// On failure, host holds a message instead of a host name.
bool originatingHost(int jobId, std::string& host)
{
    // Only the scheduler's own environment names its socket; nothing of the user's configuration is read.
    const char* server = std::getenv("CUPS_SERVER");
    // Only an absolute socket path is taken from CUPS_SERVER; a host name there falls back to the
    // default socket.
    if (!server || server[0] != '/')
        server = SchedulerSocket;
    // A password callback that gives nothing makes a request fail instead of prompting for a
    // password.
    cupsSetPasswordCB2([](const char*, http_t*, const char*, const char*, void*) -> const char* { return nullptr; },
                       nullptr);
    // Port 0 with a socket path, no encryption, blocking, and a 30-second connect timeout.
    http_t* http = httpConnect2(server, 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    if (!http) {
        host = std::string("cannot reach the scheduler at ") + server;
        return false;
    }
    // Root's own certificate makes the scheduler show this private attribute.
    const char* stateDir = std::getenv("CUPS_STATEDIR");
    // For example, with no CUPS_STATEDIR the file read is /run/cups/certs/0.
    const std::string certFile = std::string(stateDir && *stateDir ? stateDir : "/run/cups") + "/certs/0";
    if (FILE* cert = std::fopen(certFile.c_str(), "re")) {
        char buffer[256] = {};
        // Up to 255 characters of the certificate's first line become the "Local" authorization.
        if (std::fgets(buffer, sizeof buffer, cert))
            httpSetAuthString(http, "Local", buffer);
        std::fclose(cert);
    }
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "root");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "job-originating-host-name");
    ipp_t* response = cupsDoRequest(http, request, "/");
    bool found = false;
    if (response) {
        if (ipp_attribute_t* attr = ippFindAttribute(response, "job-originating-host-name", IPP_TAG_NAME)) {
            if (const char* text = ippGetString(attr, 0, nullptr)) {
                host = text;
                found = true;
            }
        }
        ippDelete(response);
    }
    // The last CUPS error covers both a failed request and a response without the attribute.
    if (!found)
        host = cupsLastErrorString();
    httpClose(http);
    return found;
}

// initgroups and setgid must come before setuid, since a non-root process can no longer change its
// groups. The process succeeds only if every id checks out afterwards and setuid(0) then fails.
bool dropPrivileges(const Owner& owner)
{
    if (owner.uid == 0)
        return false;
    if (::initgroups(owner.name.c_str(), owner.gid) != 0 || ::setgid(owner.gid) != 0 || ::setuid(owner.uid) != 0)
        return false;
    if (::getuid() != owner.uid || ::geteuid() != owner.uid || ::getgid() != owner.gid || ::getegid() != owner.gid)
        return false;
    // A dropped root must not be able to come back.
    return ::setuid(0) != 0;
}

} // namespace cpw2
