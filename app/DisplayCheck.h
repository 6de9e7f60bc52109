#pragma once

#include <QProcessEnvironment>
#include <QStringList>

/**
 * Whether the window would have no display to open on: every platform that Qt would try (the -platform argument,
 * else QT_QPA_PLATFORM, else the desktop's X or Wayland session) needs a display, and the environment names none
 * (DISPLAY for X; WAYLAND_DISPLAY, or the default socket in XDG_RUNTIME_DIR, for Wayland). Platforms that need
 * none (offscreen, vnc, linuxfb...) and names it does not know are left to Qt.
 */
bool DisplayMissing(const QStringList& arguments, const QProcessEnvironment& environment);

/** The one line that says the window needs a display and how to convert without one. */
QString NoDisplayMessage();

/**
 * For the window's start, before the application object exists. With no display it says so in one line on
 * standard error and returns 1, the exit status; otherwise -1. From then on a display that cannot be opened after
 * all (a DISPLAY that leads nowhere) ends the program the same way, with status 1, instead of with Qt's abort.
 */
int RefuseWithoutDisplay(int argc, const char* const* argv);
