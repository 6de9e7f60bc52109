#pragma once

#include "platform/Dialogs.h"

/** A message box captioned with the application title. */
MsgAnswer MsgBox(Dialogs& dialogs, QWidget* owner, const QString& text, MsgButtons buttons = MsgButtons::Ok,
                 MsgIcon icon = MsgIcon::None);
