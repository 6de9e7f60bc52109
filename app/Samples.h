#pragma once

#include <QByteArray>
#include <QString>

struct Services;
class FileListView;
class QWidget;

/** The key the sample list is scrambled with. */
inline const QString SampleKey = QStringLiteral("pebblort");

/** Where a user of an installed program keeps the samples: $XDG_DATA_HOME/Velmorin/Samples/ (else
    ~/.local/share/Velmorin/Samples/), with a trailing separator. */
QString UserSampleFolder();
/**
 * The folder the samples are listed from, with a trailing separator: the program's Samples folder, unless that
 * folder cannot be written (an installed program), where the PDFs of "Save results in folder of original file"
 * could not go; then the user's copy (UserSampleFolder), made once from the program's folder when it is not there
 * yet. When no copy can be made, the program's folder.
 */
QString SampleFolder(const Services& services);

/** Records the files of the sample folder (SampleFolder), scrambled, in the setting "Snapshot". Failures throw. */
void PrepareSamples(Services& services);
/** Adds the recorded sample files that still exist and are not listed yet, then offers to open their folder.
    Recorded files of the program's own folder come from the user's copy when SampleFolder is that. Failures throw. */
void LoadSampleFiles(FileListView& list, Services& services, QWidget* owner);

/** Shifts each byte up by the matching byte of the repeating key; a sum above 255 wraps by subtracting 255.
    Throws AppError 5 for an empty key. */
QByteArray ScrambleBytes(const QByteArray& bytes, const QByteArray& key);
/** Undoes ScrambleBytes with the same key; a difference below 1 wraps by adding 255. */
QByteArray UnscrambleBytes(const QByteArray& bytes, const QByteArray& key);

/**
 * Shifts each UTF-8 byte of `text` up by the matching byte of the repeating key, wrapping past 255 by
 * subtracting 255. The result holds one character per byte (codes 1 to 255), so a text store keeps it.
 */
QString ScrambleText(const QString& text, const QString& key);
/** Undoes ScrambleText with the same key; bytes that do not form UTF-8 come back as replacement characters. */
QString UnscrambleText(const QString& text, const QString& key);
