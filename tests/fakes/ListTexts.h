#pragma once

#include "filelist/FileListView.h"

#include <QStringList>

/** The texts of every entry, first to last. */
inline QStringList ListTexts(const FileListView& list)
{
    QStringList texts;
    for (int i = 1; i <= list.count(); ++i)
        texts << list.text(i);
    return texts;
}
