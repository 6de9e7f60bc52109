// The CUPS backend of the Tamberlyn PDF Writer (device URI "cpw2:").
//
// cupsd runs it as root with the job's document on stdin or in a file: mostly the office's PDF, sometimes
// PostScript from other programs. It writes the PDF where the job owner's registry says, as that owner. Its
// parts: the job and its owner (JobOwner), the supervisor that stays root only to bound the job in time
// (Supervisor), the output target (OutputTarget, JobBinding), keeping a PDF (PdfOutput), the Ghostscript jail
// (GhostscriptJail) and the status lines (Status).

#include "printer/GhostscriptJail.h"
#include "printer/JobOwner.h"
#include "printer/OutputTarget.h"
#include "printer/PdfOutput.h"
#include "printer/Status.h"
#include "printer/Supervisor.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace cpw2;

namespace {

// The worker: runs as the job's owner, reads the owner's registry and writes the PDF.
int writeJobPdf(const Job& job, const Owner& owner, Input& input, const GhostscriptPipes* ghostscript)
{
    if (::chdir(owner.home.c_str()) != 0 && ::chdir("/") != 0)
        return fail(reason::BadSetup, "Cannot change to a folder");
    OutputTarget target;
    if (const char* reason = target.find(job, owner))
        return fail(reason);
    say("INFO", "Writing the PDF");
    debug("Writing \"" + target.path() + "\"");
    PdfOutput output(target.folder(), target.name(), target.path(), target.replaces());
    if (const char* reason = output.open(job.id))
        return fail(reason);
    if (const char* reason = ghostscript ? convertPostScript(input, output, *ghostscript) : copyPdf(input, output))
        return g_cancelled ? BackendFailed : fail(reason);
    if (!output.complete()) {
        debug("The PDF lacks its header or its %%EOF end mark");
        return fail(ghostscript ? reason::NotConverted : reason::IncompletePdf);
    }
    if (const char* reason = output.commit())
        return fail(reason);
    debug("Wrote \"" + output.path() + "\"");
    say("INFO", "The PDF is ready");
    return BackendOk;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 1) {
        std::puts("direct cpw2 \"Unknown\" \"Tamberlyn PDF Writer\"");
        return BackendOk;
    }
    Job job;
    if (!parseJob(argc, argv, job)) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return BackendFailed;
    }
    ::signal(SIGPIPE, SIG_IGN);
    // cupsd's HOME for backends is a folder the lp user may write: nothing may read a configuration from there.
    ::unsetenv("HOME");
    if (job.id <= 0)
        return fail(reason::UnreadableJob, "Bad job id \"" + std::string(argv[1]) + "\"");

    Owner owner;
    std::string why;
    if (const char* reason = confirmOwner(job.owner, owner, why))
        return fail(reason, "Refusing job " + std::to_string(job.id) + ": " + why);

    // The owner's files are only for jobs made on this machine.
    std::string host;
    if (!originatingHost(job.id, host))
        return fail(reason::UnknownOrigin, "Cannot tell where job " + std::to_string(job.id) + " came from: " + host);
    if (!isLocalHost(host))
        return fail(reason::RemoteJob, "Job " + std::to_string(job.id) + " comes from \"" + host + "\"");

    return superviseJob(job, owner, timeLimit(job.options), writeJobPdf);
}
