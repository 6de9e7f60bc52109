#pragma once

#include "app/CommandLine.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>

class ExportRun;
struct Services;

/** A document of the command line, with the PATH it came from. */
struct CommandDocument
{
    QString source;   // its full path
    QString relative; // its path below the folder it was found in; its name when given itself
};

/** Which shard (from 0) of `shards` a document belongs to, by a hash of its relative path that every machine and
    every run computes alike. */
int ShardOf(const QString& relative, int shards);

/**
 * Gathers the documents of the PATHs: a document as it is, a folder by the window's folder scan (the same order,
 * the extension in any case), each only once; then only the command's shard. Returns false, with the reason in
 * `error`, when a PATH does not exist. Scan errors go to `log`.
 */
bool GatherDocuments(const ExportCommand& command, Services& services, QList<CommandDocument>* documents,
                     QString* error);

/** Where the PDF of a document goes below `outputFolder` (its subfolders kept), or beside it when the folder is
    empty and `beside` is set. */
QString CommandPdfPath(const CommandDocument& document, const QString& outputFolder, bool beside);

/**
 * `velmorin --export`: converts the documents with the export run, never showing a box, with its progress on
 * `err` (standard error) and its report where the command says.
 */
class ExportCommandRunner final
{
public:
    ExportCommandRunner(ExportCommand command, Services& services, std::FILE* err);
    ~ExportCommandRunner();
    ExportCommandRunner(const ExportCommandRunner&) = delete;
    ExportCommandRunner& operator=(const ExportCommandRunner&) = delete;

    /** The whole command; returns its exit status. */
    int run();
    /** A termination signal: the run ends soon, having ended the office, given the default printer back and
        written the report of what was done; run() then returns 128 + signalNumber. */
    void interrupt(int signalNumber);

private:
    ExportCommand m_command;
    Services& m_services;
    std::FILE* m_err;
    ExportRun* m_run = nullptr;
    int m_signal = 0;
};
