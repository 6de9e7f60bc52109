/*
 * Decides, before the application object exists, whether the window has a display to open on, and
 * keeps a failure to open one down to a single line. DisplayMissing takes the requested platform
 * from the arguments or QT_QPA_PLATFORM and tests the environment for an X or Wayland display;
 * RefuseWithoutDisplay applies it to argv and, when a display seems present, installs displayGuard
 * in front of the earlier message handler for the rest of the run.
 */
#include "app/DisplayCheck.h"

#include <QFileInfo>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

QString platformsAsked(const QStringList& arguments, const QProcessEnvironment& environment)
{
    // The bound i + 1 means a trailing "-platform" with no value is ignored and the environment
    // decides.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("-platform") || arguments[i] == QLatin1String("--platform"))
            return arguments[i + 1];
    }
    return environment.value(QStringLiteral("QT_QPA_PLATFORM"));
}

bool hasX(const QProcessEnvironment& environment)
{
    return !environment.value(QStringLiteral("DISPLAY")).isEmpty();
}

bool hasWayland(const QProcessEnvironment& environment)
{
    if (!environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return true;
    // Without WAYLAND_DISPLAY a client tries the default socket.
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    // Only the default socket name wayland-0 is probed.
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/wayland-0"));
}

QtMessageHandler previousHandler = nullptr;

// Qt's own account of a display it could not open comes as several lines and an abort; ours is one line.
void displayGuard(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // std::_Exit ends at once, without destructors or atexit handlers, before Qt's abort can run;
    // the status matches RefuseWithoutDisplay's 1.
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
        std::fprintf(stderr, "%s\n", qPrintable(NoDisplayMessage()));
        std::fflush(stderr);
        std::_Exit(1);
    }
    // A message may come without a category, so a null category is read as empty.
    const QLatin1String category(context.category ? context.category : "");
    if (category.startsWith(QLatin1String("qt.qpa.")) &&
        (message.contains(QLatin1String("could not connect to display")) ||
         message.contains(QLatin1String("Could not load the Qt platform plugin")))) {
        return; // the lead-up to the failure above, which says it in one line
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

bool DisplayMissing(const QStringList& arguments, const QProcessEnvironment& environment)
{
    const QString asked = platformsAsked(arguments, environment).trimmed();
    if (asked.isEmpty())
        return !hasX(environment) && !hasWayland(environment);
    // Entries are tried in order and any one with a display means a display is there:
    // "wayland;xcb" with only DISPLAY set returns false at xcb. An unknown name returns false at
    // once. A list of separators only, such as ";", reaches the final true.
    for (const QString& entry : asked.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // "xcb:option=value": the platform's name comes first.
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name == QLatin1String("xcb")) {
            if (hasX(environment))
                return false;
        } else if (name.startsWith(QLatin1String("wayland"))) {
            if (hasWayland(environment))
                return false;
        } else {
            return false; // a platform without a display, or one Qt alone knows
        }
    }
    return true;
}

QString NoDisplayMessage()
{
    return QStringLiteral("velmorin: the window needs a display, and none was found (DISPLAY or WAYLAND_DISPLAY); "
                          "velmorin --export converts documents without one (see velmorin --help)");
}

int RefuseWithoutDisplay(int argc, const char* const* argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (DisplayMissing(arguments, QProcessEnvironment::systemEnvironment())) {
        std::fprintf(stderr, "%s\n", qPrintable(NoDisplayMessage()));
        return 1;
    }
    // The guard is installed only when the window is going to start.
    previousHandler = qInstallMessageHandler(displayGuard);
    return -1;
}
