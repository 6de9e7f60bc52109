// The output location options.
#include "app/Form1.h"

#include "filelist/FolderBrowse.h"
#include "util/ErrorTrap.h"
#include "util/Paths.h"
#include "util/Settings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

// Both options are written on every click, so the stored pair matches the buttons whichever one
// changed; Frame4 is enabled only while Option1 is checked.
void Form1::Option1_Click()
{
    WriteSetting(*m_services.settings, QStringLiteral("Option1"), BoolText(Option1->isChecked()));
    WriteSetting(*m_services.settings, QStringLiteral("Option2"), BoolText(Option2->isChecked()));
    Frame4->setEnabled(Option1->isChecked());
}

void Form1::Option2_Click()
{
    Option1_Click(); // the two handlers do the same
}

void Form1::Text1_Change()
{
    // Every change of the text is stored at once, so "Location" always holds what the box shows.
    WriteSetting(*m_services.settings, QStringLiteral("Location"), Text1->text());
}

void Form1::Check1_Click()
{
    WriteSetting(*m_services.settings, UnattendedKey, BoolText(Check1->isChecked()));
}

void Form1::PushButton7_Click()
{
    ErrorTrap trap(*m_services.dialogs, m_services.settings, this,
                   QStringLiteral("in Corvahn2021/08/31.Form1.PushButton7_Click "));
    QString start;
    QString folder;
    // The start folder comes from "LastFolderDot", kept apart from the "LastFolder" used by "Add
    // All".
    trap.step(100, [&] { start = ReadSetting(*m_services.settings, QStringLiteral("LastFolderDot"), QString()); });
    trap.step(102, [&] {
        folder = BrowseForFolder(*m_services.dialogs, this, QStringLiteral("Please select folder:"), start);
    });
    // An empty folder, whether the dialog was cancelled or a step failed, leaves the setting and
    // the text as they were.
    if (folder.isEmpty())
        return;
    trap.step(104, [&] { WriteSetting(*m_services.settings, QStringLiteral("LastFolderDot"), folder); });
    // A separator is added only when missing: "/home/u/out" becomes "/home/u/out/", and
    // "/home/u/out/" stays as it is.
    trap.step(106, [&] { Text1->setText(folder.endsWith(Sep()) ? folder : folder + Sep()); });
}
