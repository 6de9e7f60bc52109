#pragma once

#include "platform/RegistryStore.h"

#include <QSet>
#include <QString>

#include <atomic>
#include <mutex>

/**
 * What the lanes of a run share and take turns at. Several lanes convert documents at once, each with an office of
 * its own; the printer takes their jobs by name, so no two documents whose job names could be taken for one another
 * ("a.rtf", "A.RTF", "a.rtf 1") are in flight at once, and no two documents write one PDF.
 */
class RunLanes final
{
public:
    /** Takes `jobName` for a document in flight; false while one whose job name could be confused with it is. */
    bool tryTakeName(const QString& jobName);
    /** The document's jobs have ended: its name may be taken again. */
    void releaseName(const QString& jobName);

    /** `path`, or the first free "a (2).pdf", ... when a document of the run has or will have it; reserved until
        release. */
    QString reservePdf(const QString& path);
    /** Keeps the PDF as the run's (its document gave it, or it was up to date). */
    void keepPdf(const QString& path);
    /** Frees a PDF path that its document did not give after all. */
    void releasePdf(const QString& path);

    /** A job ID older than any job a document that begins now will get (-1: unknown): the newest job that the run
        has taken, or the newest at its start. */
    int jobFloor() const { return m_jobFloor; }
    /** Raises the floor to `jobId`, a job the run has taken (or the newest at its start). */
    void noteJob(int jobId);

    /** Whether two job names could be taken for one another by the printer. */
    static bool namesClash(const QString& a, const QString& b);

private:
    std::mutex m_lock;
    QSet<QString> m_names;
    QSet<QString> m_pdfs;
    std::atomic<int> m_jobFloor{-1};
};

/** The registry store behind a lock, for lanes that write their jobs' values at once. */
class LockedRegistry final : public RegistryStore
{
public:
    explicit LockedRegistry(RegistryStore& store) : m_store(store) {}
    long createKey(Hive hive, const QString& subKey, RegKey* key) override;
    long openKey(Hive hive, const QString& subKey, RegKey* key) override;
    long setStringValue(RegKey key, const QString& valueName, const QString& data) override;
    long queryValue(RegKey key, const QString& subKey, QString* data) override;
    long deleteValue(RegKey key, const QString& valueName) override;
    long deleteKey(Hive hive, const QString& subKey) override;
    long closeKey(RegKey key) override;

private:
    RegistryStore& m_store;
    std::mutex m_lock;
};
