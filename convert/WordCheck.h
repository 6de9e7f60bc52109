#pragma once

struct Services;
class QWidget;

/** Proves that "Word.Application" can be created. When it cannot, shows the instructions and returns false: the
    caller then ends the process before the window is shown. */
bool CheckWordInstalled(Services& services, QWidget* owner);
