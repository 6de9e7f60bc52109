#pragma once

// Keeping a PDF: what the job hands over is read (its first bytes tell a PDF from PostScript), and the PDF is
// written into a temporary file made in the target's folder, opened once, that replaces the target only once it
// proves a complete PDF. The file is the owner's alone (0600); nothing is done by path after the folder was opened.

#include <csignal>
#include <string>
#include <sys/types.h>

namespace cpw2 {

/** Set when the scheduler cancels the job (SIGTERM): reads fail from then on, and the work ends. */
extern volatile std::sig_atomic_t g_cancelled;

/** Reads what the job hands over, with the first bytes kept to tell a PDF from PostScript. */
struct Input
{
    int fd = 0;
    std::string head;

    /** The bytes read (0 at the end), -1 on an error or once the job was cancelled. */
    ssize_t read(char* buffer, size_t size) const;
    bool isPdf() const { return head.compare(0, 5, "%PDF-") == 0; }
};

class PdfOutput final
{
public:
    /** A PDF named `name` in the open `folder` (not taken over); `path` names it in the log. With `replace` false
        an existing file is never replaced: the name gets " (2)", " (3)"... before ".pdf" instead. */
    PdfOutput(int folder, std::string name, std::string path, bool replace);
    PdfOutput(const PdfOutput&) = delete;
    PdfOutput& operator=(const PdfOutput&) = delete;
    ~PdfOutput();

    /** Makes the temporary file; the public reason when that fails, else nullptr. */
    const char* open(int jobId);
    bool write(const char* data, size_t size);
    int error() const { return m_error; }
    /** Whether what was written looks like a whole PDF: its header, and %%EOF within its last kilobyte. */
    bool complete() const;
    /** Flushes the PDF to disk and puts it in place; the public reason when that fails, else nullptr. */
    const char* commit();
    /** Where the PDF went (after commit: with the name it got). */
    const std::string& path() const { return m_path; }

private:
    const char* linkInPlace();

    int m_folder;
    std::string m_name;
    std::string m_path;
    bool m_replace;
    int m_fd = -1;
    std::string m_temp; // the temporary file's name in the folder, while it has one
    bool m_unnamed = false;
    size_t m_size = 0;
    std::string m_head;
    std::string m_tail;
    int m_error = 0;
};

/** Copies the job's PDF as it is (its first bytes are already read). The public reason when that fails, else
    nullptr. */
const char* copyPdf(Input& input, PdfOutput& output);

} // namespace cpw2
