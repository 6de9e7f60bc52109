/*
 * Wraps a real PosixFileSystem so that scans run over real temporary folders while tests override
 * chosen parts. Every path goes through bare(), so overrides set with one spelling match calls
 * made with trailing or doubled slashes. Opening a folder checks the refusals first, then wraps
 * the real handle in a Folder that logs its path in `listed` when read and patches each entry's
 * attributes and root flag. Overrides take effect on entries produced after they are set.
 */
#pragma once

#include "platform/AppError.h"
#include "platform/linux/files/PosixFileSystem.h"

#include <QHash>
#include <QSet>

/**
 * The real file system (real listing order included) with test overrides: chosen attribute values per path,
 * chosen roots, folders whose reading fails with a chosen error number, and a folder path limit.
 */
class ScanFileSystem final : public FileSystem
{
public:
    /* Applies the same overrides to single lookups as to listed entries. */
    FolderEntry entry(const QString& path) override { return adjusted(bare(path), m_real.entry(path)); }
    std::unique_ptr<OpenFolder> openFolder(const QString& path) override
    {
        return wrap(path, [&] { return m_real.openFolder(path); });
    }
    std::unique_ptr<OpenFolder> openFolder(OpenFolder& parent, const QString& name, const QString& path) override
    {
        /* The parent must be a Folder from this ScanFileSystem, since it is cast to reach its real
           handle. */
        return wrap(path, [&] { return m_real.openFolder(*static_cast<Folder&>(parent).real, name, path); });
    }
    /* Reports `limit` unchanged; it stays 0 until a test sets it. */
    int folderPathLimit() const override { return limit; }

    void setAttributes(const QString& path, int value) { m_attributes.insert(bare(path), value); }
    void refuseListing(const QString& folder, int errorNumber) { m_refusals.insert(bare(folder), errorNumber); }
    void makeRoot(const QString& folder) { m_roots.insert(bare(folder)); }

    /** Folders read, in order, without trailing separators. */
    QStringList listed;
    /** The folder path limit to report (260 plays the Windows build). */
    int limit = 0;

private:
    struct Folder final : OpenFolder
    {
        Folder(ScanFileSystem& fs, QString path, std::unique_ptr<OpenFolder> real)
            : fs(fs), path(std::move(path)), real(std::move(real))
        {
        }
        QList<FolderEntry> read(const std::function<bool(const QString&)>& wanted) override
        {
            /* The folder is logged before the real read, so a read that throws is still listed. */
            fs.listed << path;
            QList<FolderEntry> entries = real->read(wanted);
            for (FolderEntry& e : entries)
                e = fs.adjusted(bare(path + QLatin1Char('/') + e.name), e);
            return entries;
        }
        ScanFileSystem& fs;
        QString path;
        std::unique_ptr<OpenFolder> real;
    };

    template <class Open>
    std::unique_ptr<OpenFolder> wrap(const QString& path, Open open)
    {
        const QString dir = bare(path);
        /* A refused folder throws before the real one is opened, so it need not even be readable. */
        if (m_refusals.contains(dir))
            throw AppError(m_refusals.value(dir), QStringLiteral("Listing refused"));
        return std::make_unique<Folder>(*this, dir, open());
    }
    static QString bare(QString path)
    {
        /* A lone "/" is kept for the root; "/a//b/" becomes "/a/b". */
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        while (path.contains(QStringLiteral("//")))
            path.replace(QStringLiteral("//"), QStringLiteral("/"));
        return path;
    }
    FolderEntry adjusted(const QString& path, FolderEntry e) const
    {
        /* An attribute is replaced only where a test set one, and the root flag can be added but
           never cleared. */
        e.attributes = m_attributes.value(path, e.attributes);
        e.isRoot = e.isRoot || m_roots.contains(path);
        return e;
    }

    PosixFileSystem m_real;
    QHash<QString, int> m_attributes;
    QHash<QString, int> m_refusals;
    QSet<QString> m_roots;
};
