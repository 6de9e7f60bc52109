#pragma once

#include <functional>
#include <string>

/**
 * The UNO side of our office: connecting over the private pipe, loading, printing and closing documents, and
 * ending the office. It lives in a module of its own that is loaded when an office is first needed, so that the
 * program still starts (and says what is missing) on a machine without LibreOffice.
 * Every failure throws std::runtime_error with a message in plain words.
 */
class OfficeBridge
{
public:
    enum class JobState { None, Running, Spooled, Failed };

    virtual ~OfficeBridge() = default;
    /** Connects to the office that accepts on `pipeName`, retrying while `stillStarting` says the office is still
        coming up, for at most `seconds`. */
    virtual void connect(const std::string& pipeName, double seconds, const std::function<bool()>& stillStarting) = 0;
    /** True once the connection to the office has broken (the office ended or crashed). Thread-safe. */
    virtual bool lost() const = 0;
    /** True when the office still answers a trivial call: after a failed call, whether it failed because the office
        has gone. Blocks while the office does not answer. */
    virtual bool answers() = 0;
    /** Loads a document (file URL) hidden; it becomes the active document. */
    virtual void load(const std::string& url, bool readOnly) = 0;
    /** True while a document is open. */
    virtual bool hasDocument() const = 0;
    /** Prints the active document on `printer` (a queue name), never on a printer that the document itself names;
        the job runs on in the background. Throws when the office does not know that printer. */
    virtual void print(const std::string& printer) = 0;
    /** The state of the last print job. Thread-safe. */
    virtual JobState jobState() const = 0;
    /** Forgets the last print job (after its failure has been reported). */
    virtual void clearJob() = 0;
    /** Closes the active document without saving. */
    virtual void close() = 0;
    /** Asks the office to end. May block while the office does not answer: call it where that does no harm. */
    virtual void terminate() = 0;
    /** Drops the connection; calls still waiting for the office return with a failure. */
    virtual void disconnect() = 0;
};

/** The module's single entry point. */
extern "C" OfficeBridge* velmorinCreateOfficeBridge();
using CreateOfficeBridgeFn = OfficeBridge* (*)();
