#pragma once

// Helpers of the end-to-end tests that print through the real "Tamberlyn PDF Writer" queue.

#include "registry/FileRegistryStore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>

#include <csignal>
#include <cups/cups.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrinterE2E {

constexpr int JobTimeoutMs = 60000;
inline const QString Queue = QStringLiteral("Tamberlyn_PDF_Writer");

/** Runs a program to its end (killed after `timeoutMs`) with nothing on its standard input, so that nothing can
    wait for an answer; returns its output and error output. */
inline QString run(const QString& program, const QStringList& args, int* exitCode = nullptr,
                   int timeoutMs = JobTimeoutMs, const QString& workingDirectory = QString())
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    if (!workingDirectory.isEmpty())
        p.setWorkingDirectory(workingDirectory);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs))
        p.kill();
    p.waitForFinished(5000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

inline QString homeOf(const QString& user)
{
    const passwd* pw = ::getpwnam(user.toLocal8Bit().constData());
    return pw ? QString::fromLocal8Bit(pw->pw_dir) : QString();
}

inline uid_t uidOf(const QString& user)
{
    const passwd* pw = ::getpwnam(user.toLocal8Bit().constData());
    return pw ? pw->pw_uid : uid_t(-1);
}

/** The user that the printing tests print as: the throwaway account of tests/printer/e2e-user.sh when the tests
    run as root (the printer takes no jobs of root), else the user who runs them. */
inline QString printingUser()
{
    if (::getuid() == 0)
        return QStringLiteral("velmorin-e2e");
    const passwd* pw = ::getpwuid(::getuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

/** Runs a command as `user`, in the user's home, as that user would from a shell of theirs (directly when that is
    the user who runs the tests). */
inline QString runAs(const QString& user, const QStringList& command, int* exitCode = nullptr,
                     int timeoutMs = JobTimeoutMs)
{
    const QString home = homeOf(user);
    if (uidOf(user) == ::getuid())
        return run(command.first(), command.mid(1), exitCode, timeoutMs, home);
    return run(QStringLiteral("runuser"),
               QStringList{QStringLiteral("-u"), user, QStringLiteral("--"), QStringLiteral("env"),
                           QStringLiteral("HOME=") + home, QStringLiteral("USER=") + user,
                           QStringLiteral("LOGNAME=") + user} +
                   command,
               exitCode, timeoutMs, home);
}

/** Makes `path` (and all below it) the user's; nothing to do when the tests run as that user. */
inline bool giveTo(const QString& user, const QString& path)
{
    if (uidOf(user) == ::getuid())
        return true;
    int exitCode = 0;
    run(QStringLiteral("chown"), {QStringLiteral("-R"), user + QLatin1Char(':'), path}, &exitCode);
    return exitCode == 0;
}

inline bool writeFile(const QString& fileName, const QByteArray& data)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

inline QByteArray readFile(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/** Writes a file that belongs to `user`, with `mode`. */
inline bool writeAs(const QString& user, const QString& fileName, const QByteArray& data, int mode = 0644)
{
    return writeFile(fileName, data) && giveTo(user, fileName) &&
           ::chmod(QFile::encodeName(fileName).constData(), mode_t(mode)) == 0;
}

/** The user's registry folder, where the printer reads the user's HKEY_CURRENT_USER. */
inline QString registryOf(const QString& user)
{
    return homeOf(user) + QStringLiteral("/.config/Tamberlyn/registry");
}

/** Sets a value below the user's key "Software\Tamberlyn PDF Writer" (`subKey`: a key below it), as Velmorin
    would, in a hive the user owns. */
inline bool setPrinterValue(const QString& user, const QString& name, const QString& data,
                            const QString& subKey = QString())
{
    FileRegistryStore store(registryOf(user), registryOf(user) + QStringLiteral("/machine"));
    RegKey key = 0;
    const QString path = QStringLiteral("Software\\Tamberlyn PDF Writer") +
                         (subKey.isEmpty() ? QString() : QStringLiteral("\\") + subKey);
    const bool set =
        store.createKey(Hive::CurrentUser, path, &key) == RegOk && store.setStringValue(key, name, data) == RegOk;
    store.closeKey(key);
    return set && giveTo(user, homeOf(user) + QStringLiteral("/.config"));
}

/** Deletes a key below the user's printer key, or a value of it (`name` given). Absent is fine. */
inline void deletePrinterValue(const QString& user, const QString& subKey, const QString& name = QString())
{
    FileRegistryStore store(registryOf(user), registryOf(user) + QStringLiteral("/machine"));
    const QString key = QStringLiteral("Software\\Tamberlyn PDF Writer");
    if (name.isEmpty()) {
        store.deleteKey(Hive::CurrentUser, key + QStringLiteral("\\") + subKey);
        return;
    }
    RegKey handle = 0;
    if (store.openKey(Hive::CurrentUser, key + (subKey.isEmpty() ? QString() : QStringLiteral("\\") + subKey),
                      &handle) == RegOk) {
        store.deleteValue(handle, name);
        store.closeKey(handle);
    }
}

/** Steers the user's next job to `outputFile` with "BypassSaveAs" = "1", as Velmorin's single slot does. */
inline bool steer(const QString& user, const QString& outputFile)
{
    return setPrinterValue(user, QStringLiteral("OutputFile"), outputFile) &&
           setPrinterValue(user, QStringLiteral("BypassSaveAs"), QStringLiteral("1"));
}

/** Ends what a throwaway user still runs and removes the user with its home. */
inline void removeUser(const QString& user)
{
    const uid_t uid = uidOf(user);
    if (uid == uid_t(-1) || uid == 0)
        return;
    const QStringList pids = run(QStringLiteral("pgrep"), {QStringLiteral("-U"), QString::number(uid)})
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& pid : pids)
        ::kill(pid.toInt(), SIGKILL);
    run(QStringLiteral("cancel"), {QStringLiteral("-u"), user});
    run(QStringLiteral("userdel"), {QStringLiteral("-r"), user});
}

/** Whether Ghostscript runs in its jail now. */
inline bool ghostscriptRuns()
{
    int exitCode = 0;
    run(QStringLiteral("pgrep"),
        {QStringLiteral("-u"), QStringLiteral("tamberlyn-gs"), QStringLiteral("-x"), QStringLiteral("gs")}, &exitCode);
    return exitCode == 0;
}

/** PostScript of `pages` pages; page n shows "<text> page n". */
inline QByteArray postScript(const QString& text, int pages)
{
    QByteArray ps = "%!PS-Adobe-3.0\n%%Pages: " + QByteArray::number(pages) + "\n%%EndComments\n";
    for (int n = 1; n <= pages; ++n) {
        ps += "%%Page: " + QByteArray::number(n) + " " + QByteArray::number(n) + "\n";
        ps += "/Helvetica findfont 20 scalefont setfont 72 700 moveto (" + text.toLatin1() + " page " +
              QByteArray::number(n) + ") show showpage\n";
    }
    ps += "%%EOF\n";
    return ps;
}

/** A PDF of `pages` pages of `width` x `height` points, page n showing "<text> page n". */
inline QByteArray pdf(const QString& text, int pages, const QString& width = QStringLiteral("595"),
                      const QString& height = QStringLiteral("842"))
{
    QList<QByteArray> objects;
    QByteArray kids;
    for (int n = 0; n < pages; ++n)
        kids += QByteArray::number(5 + 2 * n) + " 0 R ";
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    objects << "<< /Producer (Velmorin test) >>";
    for (int n = 0; n < pages; ++n) {
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + width.toLatin1() + " " + height.toLatin1() +
                       "] /Resources << /Font << /F1 3 0 R >> >> /Contents " + QByteArray::number(6 + 2 * n) +
                       " 0 R >>";
        const QByteArray content = "BT /F1 20 Tf 72 " + QByteArray::number(int(height.toDouble()) - 100) + " Td (" +
                                   text.toLatin1() + " page " + QByteArray::number(n + 1) + ") Tj ET";
        objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
    }
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

/** The job's state as the scheduler keeps it (pending when it cannot be found). */
inline ipp_jstate_t jobState(int jobId)
{
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, Queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    for (int i = 0; i < count; ++i) {
        if (jobs[i].id == jobId)
            state = jobs[i].state;
    }
    cupsFreeJobs(count < 0 ? 0 : count, jobs);
    return state;
}

/** One text attribute of a job (job-printer-state-message, job-originating-user-name...), empty when absent. */
inline QString jobAttribute(int jobId, const char* name)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = "ipp://localhost/jobs/" + QByteArray::number(jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, name);
    QString value;
    if (ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/")) {
        if (ipp_attribute_t* attr = ippFindAttribute(response, name, IPP_TAG_ZERO))
            value = QString::fromUtf8(ippGetString(attr, 0, nullptr));
        ippDelete(response);
    }
    return value;
}

/** Whether the job has ended (completed, cancelled or aborted: a stopped job would still be pending) and the
    queue is idle again, within the job time-out. */
inline bool waitForJob(int jobId, int timeoutMs = JobTimeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (jobState(jobId) > IPP_JSTATE_STOPPED) {
            cups_job_t* jobs = nullptr;
            const int active =
                cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, Queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ACTIVE);
            cupsFreeJobs(active < 0 ? 0 : active, jobs);
            if (active <= 0)
                return true;
        }
        QTest::qWait(50);
    }
    return false;
}

/** The job id in lp's answer ("request id is Tamberlyn_PDF_Writer-42 (1 file(s))"), or 0. */
inline int jobIdIn(const QString& lpOutput)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("request id is \\S+-(\\d+)")).match(lpOutput);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

/** A line of pdfinfo's report ("Pages", "Page size", "Producer"), without its label. */
inline QString pdfInfo(const QString& fileName, const QString& field)
{
    const QString info = run(QStringLiteral("pdfinfo"), {fileName});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^%1:\\s*(.*)$").arg(QRegularExpression::escape(field)),
                           QRegularExpression::MultilineOption)
            .match(info);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

inline QString pdfText(const QString& fileName)
{
    return run(QStringLiteral("pdftotext"), {fileName, QStringLiteral("-")});
}

} // namespace PrinterE2E
