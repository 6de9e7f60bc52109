#pragma once

// The supervisor and its deadline: the part of the backend that keeps root's rights for the length of a job and
// uses them only to start Ghostscript's jail and to end the job.
//
// The work for a job (reading the owner's registry, writing the PDF) runs in a child that has become the job's
// owner, so the owner may stop it; Ghostscript runs as an account of its own. Neither can hold up the queue: at the
// job's deadline the supervisor, which no user can signal, ends both, and the job fails with its reason while the
// next job goes on. The deadline is the PPD's *TamberlynTimeLimit (a job may ask for less with
// -o tamberlyn-time-limit=SECONDS, never for more), counted on the monotonic clock from the backend's start.

#include <string>

namespace cpw2 {

struct GhostscriptPipes;
struct Input;
struct Job;
struct Owner;

/** The worker's part, run in the child after it became the owner: writes the job's PDF. `ghostscript` is nullptr
    for a PDF job. Returns the backend's exit status. */
using Work = int (*)(const Job& job, const Owner& owner, Input& input, const GhostscriptPipes* ghostscript);

/** Seconds the whole job may take: the PPD's setting (read while still root: the PPD is not for everyone), or what
    the job's options ask if that is shorter. */
long timeLimit(const std::string& options);

/** Runs the job: reads its first bytes, starts Ghostscript for anything but a PDF, starts the worker as `owner`,
    and waits for it within `limitSeconds`. Returns the backend's exit status. */
int superviseJob(const Job& job, const Owner& owner, long limitSeconds, Work work);

} // namespace cpw2
