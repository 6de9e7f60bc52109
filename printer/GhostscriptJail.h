#pragma once

// The Ghostscript jail. PostScript from other programs becomes a PDF in a Ghostscript that runs as an account of
// its own, never as the job's owner (who could stop it or read what it reads) nor as lp. Besides -dSAFER it has no
// network, a private temporary space of a fixed size that vanishes with it, limits on memory, file size and CPU
// time, no way to gain rights (no_new_privs), and it dies with the backend. It reads the PostScript from one pipe
// and writes the PDF to another; what it prints comes back through a third and reaches the log only as DEBUG
// lines, never the scheduler's status channel.

#include <string>
#include <sys/types.h>

namespace cpw2 {

class PdfOutput;
struct Input;

/** The account Ghostscript runs as; printer/setup.sh and the package create it. */
constexpr const char* GhostscriptAccount = "tamberlyn-gs";
/** Its temporary space, and the largest file it may write, in bytes. */
constexpr long long GhostscriptTempSpace = 256LL * 1024 * 1024;
/** The memory it may map, in bytes. */
constexpr long long GhostscriptMemory = 2048LL * 1024 * 1024;

/** What the supervisor tells the worker once Ghostscript has ended. */
enum class GhostscriptVerdict : char {
    Converted = 'y',
    Failed = 'n',
    NoJail = 's', // the jail could not be made: the printer is not set up as it must be
};

/** The worker's ends: the PostScript goes into `in`, the PDF comes out of `out`, and one verdict byte arrives on
    `verdict` after Ghostscript has ended. */
struct GhostscriptPipes
{
    int in = -1;
    int out = -1;
    int verdict = -1;
};

/** The supervisor's side: Ghostscript started in its jail. */
class GhostscriptJail final
{
public:
    GhostscriptJail() = default;
    GhostscriptJail(const GhostscriptJail&) = delete;
    GhostscriptJail& operator=(const GhostscriptJail&) = delete;
    ~GhostscriptJail();

    /** Starts Ghostscript (as root: only root can make the jail); false with the reason in `detail`. CPU time is
        capped at `cpuSeconds`. The worker's ends of the pipes are in `pipes`. */
    bool start(long cpuSeconds, GhostscriptPipes& pipes, std::string& detail);
    pid_t pid() const { return m_pid; }
    /** Ghostscript's standard error, read by the supervisor. */
    int messages() const { return m_messages; }
    /** The supervisor's end of the verdict pipe. */
    int verdict() const { return m_verdict; }
    /** Kills Ghostscript and waits for it; a no-op once it has ended. */
    void kill();
    /** Waits for Ghostscript to end and tells the worker the verdict; returns it. */
    GhostscriptVerdict reap();
    void closeMessages();

private:
    pid_t m_pid = -1;
    int m_messages = -1;
    int m_verdict = -1;
};

/** The worker's side: feeds the job (its first bytes are already read) into Ghostscript and writes what it makes
    into `output`, then waits for the verdict. The public reason when that fails, else nullptr. */
const char* convertPostScript(Input& input, PdfOutput& output, const GhostscriptPipes& pipes);

} // namespace cpw2
