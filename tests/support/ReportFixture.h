#pragma once
// The status and inventory report on the namespace interface against the
// controller simulator: the tool's, the settings', the manager's and the
// inventory's pages laid out from a documented start (the installed
// defaults), the report run into a results file or onto the console, and
// its lines read back. Expected lines are built by an independent padding
// (the layout itself is pinned by hand in ReportLayoutTest).
#include "ControllerTest.h"
#include "KavoPaths.h"

#include "CZorbToolsReport.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace kavotest {

// "label....: value    ", padded to 40 and 40, nothing cut.
inline std::string reportLine(const std::string& label, const std::string& value)
{
    const auto pad = [](std::string text, char fill) {
        // Counted in characters, as the report counts them.
        const QString q = QString::fromStdString(text);
        if (q.size() < 40)
            text.append(size_t(40 - q.size()), fill);
        return text;
    };
    return pad(label, '.') + ": " + pad(value, ' ') + "\n";
}

inline std::string reportLines(std::initializer_list<std::pair<std::string, std::string>> lines)
{
    std::string text;
    for (const auto& l : lines)
        text += reportLine(l.first, l.second);
    return text;
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// What the callable writes on standard output. Standard output comes back
// also when the callable throws: the test's own report of the exception
// must reach the console, not the capture file.
inline QByteArray captureStdout(const std::function<void()>& call)
{
    struct Redirect
    {
        Redirect() : saved(::dup(1))
        {
            std::fflush(stdout);
            const int fd = ::open("/tmp/console.txt", O_CREAT | O_TRUNC | O_WRONLY, 0600);
            ::dup2(fd, 1);
            ::close(fd);
        }
        ~Redirect()
        {
            std::fflush(stdout);
            ::dup2(saved, 1);
            ::close(saved);
        }
        const int saved;
    };
    {
        const Redirect redirect;
        call();
    }
    return readFile("/tmp/console.txt");
}

class ReportFixture : public ControllerTest
{
protected:
    ReportFixture() : ControllerTest(Layout::Providers) {}

    static constexpr const char* kResults = "/var/tmp/kavo/results.txt";
    static constexpr const char* kStaging = kStagingDirectory;

    void SetUp() override
    {
        ControllerTest::SetUp();
        QDir().mkpath(kStaging);
        m_tool = installedDocument("KAVO.json");
        m_settings = installedDocument("KAVOSettings_Vrel10.json");
        m_inventory = Json::Value(Json::objectValue);
        m_manager = Json::Value(Json::objectValue);
        m_taskSettings = installedDocument("KAVOTasksettings.json");
        m_clock = 0;
    }

    static Json::Value installedDocument(const char* name)
    {
        return json(readFile(kavotest::binaryDir() + "/opt-kavo/schemas/" + name).toStdString());
    }

    // Lays the documents out as the tests left them.
    void layOut()
    {
        m_sim.redfish().namespaces().setPage(kTool, m_tool);
        m_sim.redfish().namespaces().setPage(kSettings, m_settings);
        m_sim.redfish().namespaces().setPage(kTaskSettings, m_taskSettings);
        if (!m_inventory.empty())
            m_sim.redfish().namespaces().setPage(kInventory, m_inventory);
        if (!m_manager.empty())
            m_sim.redfish().namespaces().setPage(kServer, m_manager);
        if (m_clock)
            m_sim.redfish().managers().setDateTime(m_clock);
    }

    // The report into the results file, on the interface of the test (a
    // new one after freshTovi()).
    std::string report(bool offline = false)
    {
        layOut();
        {
            CZorbToolsReport r(m_session.tovi(), m_session.adapter(), kResults, true);
            r.printResults(offline);
        }
        return readFile(kResults).toStdString();
    }

    // The value of the report's line of that label; "<none>" without one.
    static std::string valueOf(const std::string& report, const std::string& label)
    {
        for (const QString& line : QString::fromStdString(report).split('\n')) {
            const int colon = line.indexOf(": ");
            if (colon >= 40 && line.left(colon).remove(QRegularExpression("\\.+$")) == QString::fromStdString(label))
                return line.mid(colon + 2).remove(QRegularExpression(" +$")).toStdString();
        }
        return "<none>";
    }

    // Registry reads of the last report: each logs one of these.
    static int registryReads()
    {
        int n = 0;
        for (const LogEntry& e : logEntries())
            n += e.message.startsWith("Resolution message is") || e.message.startsWith("Reading Contents from file")
                     ? 1
                     : 0;
        return n;
    }

    void layEngineRegistry()
    {
        QFile::remove(QString(kStaging) + "/MIRELRegistryEN.json");
        ASSERT_TRUE(QFile::copy(kavotest::fixture("registry/MIRELRegistryEN.json"),
                                QString(kStaging) + "/MIRELRegistryEN.json"));
    }

    // An additional message ID record.
    static Json::Value messageRecord(const std::string& id, std::initializer_list<const char*> arguments = {})
    {
        Json::Value record(Json::objectValue);
        record["MessageID"] = id;
        record["MessageArgs"] = Json::Value(Json::arrayValue);
        for (const char* a : arguments)
            record["MessageArgs"].append(a);
        return record;
    }
    void messageIds(const std::vector<Json::Value>& records)
    {
        m_settings["AdditionalMessageIDs"] = Json::Value(Json::arrayValue);
        for (const Json::Value& r : records)
            m_settings["AdditionalMessageIDs"].append(r);
    }

    Json::Value m_tool, m_settings, m_inventory, m_manager, m_taskSettings;
    std::time_t m_clock;   // the controller's clock; 0 leaves the simulator's
};

} // namespace kavotest
