#pragma once

// The output target: where the job's PDF goes, found as the job's owner.
//
// The owner's registry names the path (see JobBinding.h); a job that names none goes into the owner's PDF folder
// under a name made from its title. The target's folder is opened once, and the PDF is made and renamed relative
// to it: a folder swapped for another between two steps changes nothing. Links on the way are followed only where
// root or the owner made them, never through a link that another user planted.

#include <string>

namespace cpw2 {

struct Job;
struct Owner;

class OutputTarget final
{
public:
    OutputTarget() = default;
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;
    ~OutputTarget();

    /** Reads the owner's registry, binds the job and opens the target's folder. The public reason when that
        fails, else nullptr. Runs as the owner. */
    const char* find(const Job& job, const Owner& owner);

    int folder() const { return m_folder; }
    /** The PDF's name in the folder. */
    const std::string& name() const { return m_name; }
    /** The whole path, for the log. */
    const std::string& path() const { return m_path; }
    /** False for a name of the PDF folder: an earlier PDF there is never replaced. */
    bool replaces() const { return m_replaces; }

    /** A file name for a job's title: its last path element without the extension, in plain characters. */
    static std::string nameForTitle(const std::string& title, int jobId);

private:
    const char* openFolder(const std::string& path, unsigned owner);

    int m_folder = -1;
    std::string m_name;
    std::string m_path;
    bool m_replaces = true;
};

} // namespace cpw2
