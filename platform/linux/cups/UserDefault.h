#pragma once

#include <QString>

/**
 * The default printer that the user saved in their own lpoptions (~/.cups/lpoptions, root's too), which libcups reads
 * after the system's /etc/cups/lpoptions and before asking the scheduler. Changing only that file never touches what
 * the system or other users see, and giving back what it held keeps a default that came from elsewhere coming from
 * there.
 */

/** The destination ("queue" or "queue/instance") of the last "Default" line of an lpoptions file; empty when it has
    none or cannot be read. */
QString LpoptionsDefault(const QString& file);

/** Whether two destinations are one: queue and instance names are not case-sensitive in CUPS. */
bool SameDestination(const QString& a, const QString& b);

/** The user's own lpoptions file. */
QString UserLpoptionsPath();

/**
 * Makes the user's lpoptions name `destination` as the default, or name none when it is empty, changing nothing
 * else: the options saved for a destination stay with it as its line turns from "Dest" to "Default" and back, and a
 * line that only named a queue as the default goes. Throws AppError 440 when the file cannot be written.
 */
void WriteUserDefault(const QString& destination);
