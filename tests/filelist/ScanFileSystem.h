#pragma once

#include "platform/AppError.h"
#include "platform/linux/files/PosixFileSystem.h"

#include <QHash>
#include <QSet>

#include <algorithm>

/**
 * The real file system with test overrides: chosen attribute values per path, folders whose listing fails
 * with a chosen error number, and sorted listings so that expectations do not depend on readdir's order.
 */
class ScanFileSystem final : public FileSystem
{
public:
    int attributes(const QString& path) override
    {
        const QString key = bare(path);
        return m_attributes.contains(key) ? m_attributes.value(key) : m_real.attributes(path);
    }
    bool isRootFolder(const QString& folder) override
    {
        return m_roots.contains(bare(folder)) || m_real.isRootFolder(folder);
    }
    QStringList subFolderNames(const QString& folder) override
    {
        listed << bare(folder);
        if (m_refusals.contains(bare(folder)))
            throw AppError(m_refusals.value(bare(folder)), QStringLiteral("Listing refused"));
        return sorted(m_real.subFolderNames(folder));
    }
    QStringList fileNames(const QString& folder) override { return sorted(m_real.fileNames(folder)); }
    bool canOpen(const QString& path) override { return m_real.canOpen(path); }
    QString folderIdentity(const QString& folder) override { return m_real.folderIdentity(folder); }

    void setAttributes(const QString& path, int value) { m_attributes.insert(bare(path), value); }
    void refuseListing(const QString& folder, int errorNumber) { m_refusals.insert(bare(folder), errorNumber); }
    void makeRoot(const QString& folder) { m_roots.insert(bare(folder)); }

    /** Folders whose subfolders were asked for, in order, without trailing separators. */
    QStringList listed;

private:
    static QString bare(QString path)
    {
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        while (path.contains(QStringLiteral("//")))
            path.replace(QStringLiteral("//"), QStringLiteral("/"));
        return path;
    }
    static QStringList sorted(QStringList names)
    {
        std::sort(names.begin(), names.end());
        return names;
    }

    PosixFileSystem m_real;
    QHash<QString, int> m_attributes;
    QHash<QString, int> m_refusals;
    QSet<QString> m_roots;
};
