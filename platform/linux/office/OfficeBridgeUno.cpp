/*
 * Implements OfficeBridge over a UNO remote bridge to LibreOffice. connect() uses one local UNO
 * environment per process and dials the office's named pipe until it answers. It then builds a urp
 * bridge and fetches the office's desktop, through which documents are loaded, printed and closed.
 * Loaded documents form a stack whose top is the active one. Two listeners report from the
 * bridge's thread through shared atomics: BridgeWatch sets the lost flag when the bridge is
 * disposed, and JobWatch records the current print job's outcome for jobState().
 */
#include "platform/linux/office/OfficeBridge.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/bridge/XBridgeFactory2.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/connection/XConnector.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/EventObject.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XEventListener.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/view/PrintJobEvent.hpp>
#include <com/sun/star/view/PrintableState.hpp>
#include <com/sun/star/view/XPrintJobBroadcaster.hpp>
#include <com/sun/star/view/XPrintJobListener.hpp>
#include <com/sun/star/view/XPrintable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>
#include <rtl/ustring.hxx>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace uno = css::uno;
using uno::Reference;
using uno::UNO_QUERY;
using uno::UNO_QUERY_THROW;

namespace {

std::string utf8(const rtl::OUString& s)
{
    return rtl::OUStringToOString(s, RTL_TEXTENCODING_UTF8).getStr();
}

rtl::OUString fromUtf8(const std::string& s)
{
    return rtl::OStringToOUString(rtl::OString(s.c_str()), RTL_TEXTENCODING_UTF8);
}

// One local UNO environment per process; without URE_BOOTSTRAP it cannot resolve the office's types.
Reference<uno::XComponentContext> localContext()
{
    // Static and guarded by the mutex: the first caller bootstraps the context, and every later
    // call reuses it.
    static std::mutex lock;
    static Reference<uno::XComponentContext> context;
    std::lock_guard<std::mutex> guard(lock);
    // Only the first call bootstraps. Passing 0 as setenv's last argument keeps any URE_BOOTSTRAP
    // already set in the environment.
    if (!context.is()) {
        ::setenv("URE_BOOTSTRAP", "vnd.sun.star.pathname:" VELMORIN_LO_PROGRAM "/fundamentalrc", 0);
        try {
            context = cppu::defaultBootstrap_InitialComponentContext();
        } catch (const uno::Exception& e) {
            throw std::runtime_error("the UNO runtime could not be started: " + utf8(e.Message));
        }
    }
    return context;
}

class BridgeWatch final : public cppu::WeakImplHelper1<css::lang::XEventListener>
{
public:
    // The flag is shared with the bridge object, so it stays valid whichever of the two is
    // destroyed first.
    explicit BridgeWatch(std::shared_ptr<std::atomic<bool>> lost) : m_lost(std::move(lost)) {}
    // Runs when the bridge is disposed, whether by disconnect() or because the connection broke.
    // lost() reads the flag from any thread.
    void SAL_CALL disposing(const css::lang::EventObject&) override { m_lost->store(true); }

private:
    std::shared_ptr<std::atomic<bool>> m_lost;
};

// Events arrive on the bridge's thread.
class JobWatch final : public cppu::WeakImplHelper1<css::view::XPrintJobListener>
{
public:
    // Each print job gets its own state, so a late event from an earlier job cannot change the
    // current one.
    explicit JobWatch(std::shared_ptr<std::atomic<int>> state) : m_state(std::move(state)) {}
    void SAL_CALL printJobEvent(const css::view::PrintJobEvent& event) override
    {
        using JobState = OfficeBridge::JobState;
        switch (event.State) {
        case css::view::PrintableState_JOB_STARTED:
            break;
        case css::view::PrintableState_JOB_SPOOLED:
        case css::view::PrintableState_JOB_COMPLETED:
            m_state->store(int(JobState::Spooled));
            break;
        case css::view::PrintableState_JOB_SPOOLING_FAILED:
        case css::view::PrintableState_JOB_FAILED:
        case css::view::PrintableState_JOB_ABORTED:
            m_state->store(int(JobState::Failed));
            break;
        default:
            break;
        }
    }
    void SAL_CALL disposing(const css::lang::EventObject&) override {}

private:
    std::shared_ptr<std::atomic<int>> m_state;
};

class UnoOfficeBridge final : public OfficeBridge
{
public:
    ~UnoOfficeBridge() override { disconnect(); }

    void connect(const std::string& pipeName, double seconds, const std::function<bool()>& stillStarting) override
    {
        const Reference<uno::XComponentContext> local = localContext();
        try {
            const Reference<css::connection::XConnector> connector = css::connection::Connector::create(local);
            // Deadline on the steady clock. With seconds = 30 and the 100 ms pause below, this
            // comes to at most about 300 attempts.
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            Reference<css::connection::XConnection> connection;
            while (!connection.is()) {
                try {
                    connection = connector->connect(fromUtf8("pipe,name=" + pipeName));
                } catch (const css::connection::NoConnectException&) {
                    // The start-up check comes before the deadline, so an office that died is
                    // reported as such rather than as a timeout. int(seconds) truncates, so 2.5
                    // reads "2 seconds".
                    if (!stillStarting())
                        throw std::runtime_error("the office ended during its start-up");
                    if (std::chrono::steady_clock::now() >= end)
                        throw std::runtime_error("the office did not answer within " + std::to_string(int(seconds)) +
                                                 " seconds");
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
            const Reference<css::bridge::XBridgeFactory2> factory = css::bridge::BridgeFactory::create(local);
            // An unnamed bridge using the urp protocol, with no instance provider, since this side
            // offers no objects of its own.
            m_bridge = factory->createBridge(rtl::OUString(), "urp", connection, nullptr);
            // Registering the watch at once makes lost() turn true as soon as the bridge is
            // disposed.
            Reference<css::lang::XComponent>(m_bridge, UNO_QUERY_THROW)->addEventListener(new BridgeWatch(m_lost));
            const Reference<uno::XComponentContext> remote(m_bridge->getInstance("StarOffice.ComponentContext"),
                                                           UNO_QUERY_THROW);
            m_desktop = css::frame::Desktop::create(remote);
        } catch (const uno::Exception& e) {
            // A partial connection is undone, so a failed connect() leaves the object as if never
            // connected.
            disconnect();
            throw std::runtime_error("the connection to the office failed: " + utf8(e.Message));
        }
    }

    bool lost() const override { return m_lost->load(); }

    bool answers() override
    {
        if (lost() || !m_desktop.is())
            return false;
        try {
            // A cheap round trip. The bridge may be disposed while it runs, and lost() then
            // reports that.
            m_desktop->getCurrentComponent();
            return !lost();
        } catch (const uno::Exception&) {
            return false;
        }
    }

    void load(const std::string& url, bool readOnly) override
    {
        requireConnection();
        uno::Sequence<css::beans::PropertyValue> props(2);
        props[0].Name = "Hidden";
        props[0].Value <<= true;
        props[1].Name = "ReadOnly";
        props[1].Value <<= readOnly;
        Reference<css::lang::XComponent> doc;
        try {
            doc = m_desktop->loadComponentFromURL(fromUtf8(url), "_blank", 0, props);
        } catch (const uno::Exception& e) {
            throw std::runtime_error(unoFailure("the office could not load it", e));
        }
        // The office can hand back no component without throwing, for a file it cannot read.
        if (!doc.is())
            throw std::runtime_error("the office could not read it (a damaged file or a format it does not know)");
        m_documents.push_back(doc);
    }

    bool hasDocument() const override { return !m_documents.empty(); }

    void print(const std::string& printer) override
    {
        requireConnection();
        if (m_documents.empty())
            throw std::runtime_error("no document is open");
        // Created before the listener is added, so any event the listener receives lands in this
        // job's state.
        auto state = std::make_shared<std::atomic<int>>(int(JobState::Running));
        try {
            const Reference<css::view::XPrintable> printable(m_documents.back(), UNO_QUERY_THROW);
            // By name: a document may carry a printer of its own, which the office would otherwise print on.
            uno::Sequence<css::beans::PropertyValue> chosen(1);
            chosen[0].Name = "Name";
            chosen[0].Value <<= fromUtf8(printer);
            printable->setPrinter(chosen);
            // The name is read back and compared, so a printer the office did not take makes
            // print() throw before anything is printed.
            if (printerName(printable) != printer)
                throw std::runtime_error("the office does not know the printer \"" + printer + "\"");
            const Reference<css::view::XPrintJobBroadcaster> jobs(m_documents.back(), UNO_QUERY_THROW);
            jobs->addPrintJobListener(new JobWatch(state));
            m_job = state;
            printable->print(uno::Sequence<css::beans::PropertyValue>());
        } catch (const uno::Exception& e) {
            // A failed print leaves no job, so jobState() says None rather than a Running that
            // would never change.
            m_job.reset();
            throw std::runtime_error(unoFailure("the office could not print it", e));
        }
    }

    // The atomic holds the enum as an int. A null m_job means no job.
    JobState jobState() const override { return m_job ? JobState(m_job->load()) : JobState::None; }

    void clearJob() override { m_job.reset(); }

    void close() override
    {
        requireConnection();
        if (m_documents.empty())
            throw std::runtime_error("no document is open");
        const Reference<css::lang::XComponent> doc = m_documents.back();
        // The document leaves the stack before closing, so it is forgotten even when closing
        // throws.
        m_documents.pop_back();
        m_job.reset();
        try {
            const Reference<css::util::XCloseable> closeable(doc, UNO_QUERY);
            if (closeable.is())
                closeable->close(true);
            else
                doc->dispose();
        } catch (const uno::Exception& e) {
            throw std::runtime_error(unoFailure("the office could not close it", e));
        }
    }

    void terminate() override
    {
        // Without a desktop, or over a lost bridge, there is no office to ask, so the call returns
        // quietly.
        const Reference<css::frame::XDesktop2> desktop = m_desktop;
        if (!desktop.is() || lost())
            return;
        try {
            desktop->terminate();
        } catch (const uno::Exception&) {
            // The office goes away under the call; that is what we asked for.
        }
    }

    void disconnect() override
    {
        // References to the office's objects are let go while the bridge still stands. Then the
        // bridge is disposed, which also sets the lost flag through BridgeWatch.
        m_documents.clear();
        m_job.reset();
        m_desktop.clear();
        if (m_bridge.is()) {
            try {
                Reference<css::lang::XComponent>(m_bridge, UNO_QUERY_THROW)->dispose();
            } catch (const uno::Exception&) {
                // Already gone.
            }
            m_bridge.clear();
        }
    }

private:
    static std::string printerName(const Reference<css::view::XPrintable>& printable)
    {
        for (const css::beans::PropertyValue& property : printable->getPrinter()) {
            rtl::OUString name;
            if (property.Name == "Name" && (property.Value >>= name))
                return utf8(name);
        }
        return {};
    }

    void requireConnection() const
    {
        if (lost() || !m_desktop.is())
            throw std::runtime_error("the office has ended");
    }

    // Once the bridge is lost, "the office has ended" replaces the exception's message. Otherwise
    // a message x gives, for example, "the office could not print it (x)", and an empty message
    // gives just `what`.
    std::string unoFailure(const std::string& what, const uno::Exception& e) const
    {
        if (lost())
            return "the office has ended";
        return e.Message.isEmpty() ? what : what + " (" + utf8(e.Message) + ")";
    }

    // Made with the object and shared with BridgeWatch. Only BridgeWatch sets it; this class never
    // resets it.
    std::shared_ptr<std::atomic<bool>> m_lost = std::make_shared<std::atomic<bool>>(false);
    Reference<css::bridge::XBridge> m_bridge;
    Reference<css::frame::XDesktop2> m_desktop;
    std::vector<Reference<css::lang::XComponent>> m_documents;
    // The current print job's state, shared with its JobWatch. Null when there is no job.
    std::shared_ptr<std::atomic<int>> m_job;
};

} // namespace

// C linkage and default visibility let the loader find this function by name. The caller receives
// an object made with new.
extern "C" __attribute__((visibility("default"))) OfficeBridge* velmorinCreateOfficeBridge()
{
    return new UnoOfficeBridge;
}
