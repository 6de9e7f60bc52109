// The office's process group, once it has gone, is never signalled again: its number may be another program's by
// then. Takes a given process id for that program, which needs root; prints nothing.
#include "platform/Automation.h"
#include "platform/linux/office/WordApplication.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTest>

#include "OfficeProbes.h"

class TestOfficeGroupE2E final : public QObject
{
    Q_OBJECT

private slots:
    void officeGroupIsNotSignalledOnceItHasGone();
};

void TestOfficeGroupE2E::officeGroupIsNotSignalledOnceItHasGone()
{
    AutomationFactory factory;
    registerWordAutomation(factory);
    auto word = std::dynamic_pointer_cast<WordApplication>(factory.create(QStringLiteral("Word.Application")));
    QVERIFY(word);
    const pid_t group = word->officeProcessGroup();
    ::kill(-group, SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(officesStartedBy(QCoreApplication::applicationPid()).isEmpty(), 15000);
    // The office's group id, free now, becomes another program's.
    const pid_t other = takeProcessId(group);
    if (!other)
        QFAIL("A given process id cannot be taken here: writing /proc/sys/kernel/ns_last_pid needs root with "
              "CAP_SYS_ADMIN");
    const auto endOther = qScopeGuard([&] {
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
    });

    // Whatever ends the office now must leave the program that has its group id alone.
    word->terminateServer();
    failureOf([&] { word->call(QStringLiteral("quit"), {}); });
    word.reset();

    QCOMPARE(::waitpid(other, nullptr, WNOHANG), 0); // still running
}

QTEST_GUILESS_MAIN(TestOfficeGroupE2E)
#include "TestOfficeGroupE2E.moc"
