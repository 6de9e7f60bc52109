#pragma once

// The job as cupsd hands it over, and the user it belongs to.
//
// cupsd runs the backend as root (it is installed owned by root, mode 0700) with
//     cpw2 job-id user title copies options [file]
// The owner named there is only a claim: the queue's policy makes the scheduler authenticate every submitter and
// name the user it authenticated in AUTH_USERNAME (and AUTH_UID), and a job counts as the owner's only when both
// agree. Jobs of root are never taken: nothing the backend does for a job runs with root's rights.

#include <string>
#include <sys/types.h>

namespace cpw2 {

struct Job
{
    int id = 0;
    std::string owner; // as claimed (argv[2])
    std::string title;
    std::string options;
    const char* file = nullptr; // the document, or nullptr: on standard input
};

struct Owner
{
    std::string name;
    std::string home;
    uid_t uid = 0;
    gid_t gid = 0;
};

/** A whole positive decimal number (a job id, a job option's seconds), or 0. */
long positiveNumber(const char* text);

/** Reads the command line; false when it does not have the shape above. */
bool parseJob(int argc, char* argv[], Job& job);

/** The owner from the password database; the public reason when the job cannot be taken (no such user, root, or
    not what the scheduler authenticated), else nullptr. `why` gets the details for the log. */
const char* confirmOwner(const std::string& claimed, Owner& owner, std::string& why);

/** The host the job was submitted from, asked from the scheduler over its own local socket with root's
    certificate (job-originating-host-name is private). Never reads a client.conf: cupsd gives backends a HOME that
    the lp user may write. False, with the reason in `host`, when the scheduler could not tell. */
bool originatingHost(int jobId, std::string& host);
/** Whether a job from `host` was submitted on this machine. */
bool isLocalHost(const std::string& host);

/** Becomes the owner for good: groups, gid, uid; false when any of it fails or root could come back. */
bool dropPrivileges(const Owner& owner);

} // namespace cpw2
