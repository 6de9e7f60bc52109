/*
 * Shows a message box through the given dialogs, captioned with AppTitle().
 */
#include "util/MsgBox.h"

#include "util/AppTitle.h"

MsgAnswer MsgBox(Dialogs& dialogs, QWidget* owner, const QString& text, MsgButtons buttons, MsgIcon icon)
{
    return dialogs.messageBox(owner, text, AppTitle(), buttons, icon);
}
