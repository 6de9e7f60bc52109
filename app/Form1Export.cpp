// "Start Exporting To PDF": the window's client of the export run.
#include "app/Form1.h"

#include "app/ProgressBar.h"
#include "convert/ExportRun.h"
#include "convert/Renderers.h"
#include "filelist/FileListView.h"
#include "platform/Shell.h"
#include "util/AppTitle.h"
#include "util/ErrorTrap.h"
#include "util/MsgBox.h"
#include "util/Paths.h"
#include "util/Settings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>

namespace {

/** The run's status display: the text inside the progress bar and a repaint of the window. */
class BarStatus final : public StatusDisplay
{
public:
    BarStatus(QWidget& window, ProgressBar& bar) : m_window(window), m_bar(bar) {}
    void setStatusText(const QString& text) override { m_bar.setBarText(text); }
    void refresh() override { m_window.repaint(); }

private:
    QWidget& m_window;
    ProgressBar& m_bar;
};

/** The run as the window shows it: the list, the options, the bar, the pointer and the boxes. */
class WindowClient final : public ExportObserver
{
public:
    explicit WindowClient(Form1& form) : m_form(form), m_status(form, *form.ProgressBar1) {}

    qsizetype documentCount() override { return m_form.ListView1->count(); }
    QString documentAt(qsizetype index) override { return m_form.ListView1->text(index); }
    bool destinationExists() override { return FolderExists(m_form.Text1->text()) || m_form.Option2->isChecked(); }
    QString outputPathFor(qsizetype, const QString& source) override
    {
        OutputOptions options;
        options.option1 = m_form.Option1->isChecked();
        options.option2 = m_form.Option2->isChecked();
        options.folder = m_form.Text1->text();
        return OutputPathFor(source, options);
    }
    StatusDisplay& status() override { return m_status; }
    void setBusy(bool busy) override { m_form.setMousePointer(busy ? Pointer::Hourglass : Pointer::Default); }
    void setPercent(double percent) override { m_form.ProgressBar1->setPercent(percent); }
    void message(const QString& text) override { MsgBox(*m_form.services().dialogs, &m_form, text); }

private:
    Form1& m_form;
    BarStatus m_status;
};

} // namespace

void Form1::PushButton2_Click()
{
    if (IsExporting)
        return;
    IsExporting = true;

    WindowClient client(*this);
    ExportSettings settings;
    settings.owner = this;
    // "Don't stop for errors": a batch that nobody watches must not wait for an OK at its first bad document.
    settings.unattended = Check1->isChecked();
    // Several documents at once only when asked for: the window's own procedure is one at a time.
    bool lanesOk = false;
    const int lanes = ReadSetting(*m_services.settings, QStringLiteral("Lanes"), 1).toInt(&lanesOk);
    settings.lanes = lanesOk ? std::clamp(lanes, 1, 64) : 1;
    ExportRun run(m_services, client, settings);
    m_run = &run;
    const RunOutcome outcome = run.run();
    m_run = nullptr;

    if (outcome.end == RunOutcome::End::Finished || outcome.end == RunOutcome::End::Interrupted) {
        ErrorTrap trap(*m_services.dialogs, m_services.settings, this,
                       QStringLiteral("in Corvahn2021/08/31.Form1.PushButton2_Click "));
        trap.step(138, [&] {
            // The box keeps its words; the whole list, every reason, is behind "Show Details...".
            const bool anything = !outcome.failed.isEmpty() || !outcome.unshownErrors.isEmpty();
            const QString details =
                anything ? RunReportText(outcome.failed, outcome.total, outcome.unshownErrors) : QString();
            const QString text = DoneMessage(outcome.failed, outcome.total, outcome.reportPath, outcome.reportError);
            const QString openFolder = outcome.commonFolder.isEmpty() ? QString() : QStringLiteral("Open Folder");
            if (m_services.dialogs->detailedMessageBox(this, text, AppTitle(), details, openFolder) ==
                MsgAnswer::Action)
                m_services.shell->open(outcome.commonFolder);
        });
    }
    IsExporting = false;
}
