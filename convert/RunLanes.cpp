/*
 * Keeps what parallel lanes share. The job names in flight and the claimed PDF paths sit in two
 * sets guarded by one mutex, and the job floor is a lock-free atomic. LockedRegistry forwards each
 * registry call under its own mutex, so it serialises single calls but does not hold a lane's
 * sequence of calls together.
 */
#include "convert/RunLanes.h"

#include "convert/DocumentPdf.h"
#include "convert/JobBinding.h"

#include <algorithm>

bool RunLanes::tryTakeName(const QString& jobName)
{
    // The check and the insert happen under one lock, so two lanes cannot both take clashing
    // names.
    std::lock_guard<std::mutex> guard(m_lock);
    if (std::any_of(m_names.cbegin(), m_names.cend(), [&](const QString& busy) { return namesClash(busy, jobName); }))
        return false;
    m_names.insert(jobName);
    return true;
}

void RunLanes::releaseName(const QString& jobName)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_names.remove(jobName);
}

QString RunLanes::reservePdf(const QString& path)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // An empty answer reserves nothing and is returned as it is.
    const QString free = UnclaimedPdfPath(path, m_pdfs);
    if (!free.isEmpty())
        m_pdfs.insert(free);
    return free;
}

void RunLanes::keepPdf(const QString& path)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_pdfs.insert(path);
}

void RunLanes::releasePdf(const QString& path)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_pdfs.remove(path);
}

// Each forwarder below holds the lock only for its one call.
void RunLanes::noteJob(int jobId)
{
    // On a failed exchange, floor is reloaded, and the loop ends once another lane has raised it
    // to jobId or beyond. For example, with a floor of 5 and lanes noting 7 and 9 in either order,
    // the floor ends at 9.
    int floor = m_jobFloor;
    while (jobId > floor && !m_jobFloor.compare_exchange_weak(floor, jobId)) {
    }
}

bool RunLanes::namesClash(const QString& a, const QString& b)
{
    // The printer's lookup ignores letter case, and a further job of "a.rtf" is named "a.rtf 1".
    const QString x = a.toLower();
    // Both directions are tested, since either name may be the base of the other.
    const QString y = b.toLower();
    return x == y || JobPartOf(x, y) > 0 || JobPartOf(y, x) > 0;
}

long LockedRegistry::createKey(Hive hive, const QString& subKey, RegKey* key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_store.createKey(hive, subKey, key);
}

long LockedRegistry::openKey(Hive hive, const QString& subKey, RegKey* key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_store.openKey(hive, subKey, key);
}

long LockedRegistry::setStringValue(RegKey key, const QString& valueName, const QString& data)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_store.setStringValue(key, valueName, data);
}

long LockedRegistry::queryValue(RegKey key, const QString& subKey, QString* data)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_store.queryValue(key, subKey, data);
}

long LockedRegistry::deleteValue(RegKey key, const QString& valueName)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_store.deleteValue(key, valueName);
}

long LockedRegistry::deleteKey(Hive hive, const QString& subKey)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_store.deleteKey(hive, subKey);
}

long LockedRegistry::closeKey(RegKey key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_store.closeKey(key);
}
