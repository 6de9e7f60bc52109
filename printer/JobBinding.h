#pragma once

// Which PDF path a job is for: the binding between the jobs of a run and the documents it has in flight.
//
// In the job owner's HKEY_CURRENT_USER, key "Software\Tamberlyn PDF Writer":
//   "OutputFile", "BypassSaveAs"  the single slot, which other programs use as they always have;
//   "Run"                          "<pid> <starttime>" of the process that runs a batch (starttime: field 22 of
//                                  /proc/<pid>/stat), there only while the run lives;
//   subkey "Jobs"                  one value per document in flight: the job name the run expects (the document's
//                                  file name, as the office names its job) = the absolute path of its PDF.
// A job of a live run takes the path of its own name; the office splits a document whose paper changes into jobs
// "<name>", "<name> 1", "<name> 2", ..., and part n goes to "<path>.part<n>". A job the run does not expect, and
// any job while a run marker is left over from a run that was killed, goes to the owner's PDF folder: never to a
// path meant for another job.

#include <map>
#include <string>
#include <sys/types.h>

namespace cpw2 {

enum class RunState {
    Absent, // no "Run": the single slot decides, as before runs marked themselves
    Live,   // "Run" names a process of the job's owner that still runs
    Stale,  // "Run" names no such process (the run was killed), or cannot be read
};

struct Destination
{
    enum class Kind {
        OutputFile,   // the single slot's "OutputFile"
        Document,     // the "Jobs" value of the job's own name
        DocumentPart, // a later part of a document the office split: its path + ".part<n>"
        PdfFolder,    // the owner's PDF folder, under a name made from the job's title
    };
    Kind kind = Kind::PdfFolder;
    std::string path; // empty for PdfFolder
};

/** The state of a "Run" value ("<pid> <starttime>") for a job of `owner`: Live only when /proc shows that
    process, started at that time, with `owner` as its real user. */
RunState runState(const std::string& run, uid_t owner);

/** Where the job named `jobName` goes. `jobs` holds the "Jobs" values by exact name (nullptr: no "Jobs" key);
    `outputFile` and `bypassSaveAs` are the single slot's values (nullptr: absent). */
Destination bindJob(RunState run, const std::string& jobName, const std::map<std::string, std::string>* jobs,
                    const std::string* outputFile, const std::string* bypassSaveAs);

} // namespace cpw2
