#pragma once
// The import commands: the real kavo program run in this host sandbox
// against the controller simulator of the test's own process (at the
// host's device names), so that the controller's pages can be laid out and
// edited between runs and every request kavo sent is read from its journal;
// settings files laid out by hand or written by the export executor.
#include "SettingsFixture.h"

#include "CImportConfigCommandExecutor.h"
#include "CImportConfigFromFennicCommandExecutor.h"
#include "Files.h"
#include "LogFile.h"

#include <QDir>
#include <QFileInfo>

#include <string>
#include <vector>

namespace kavotest {

class ImportFixture : public SettingsFixture
{
protected:
    static constexpr const char* kKavoLog = "/var/tmp/kavo/kavo_1.log";
    static constexpr const char* kFile = "/var/tmp/kavo/import/settings.dat";
    static constexpr const char* kStaging = kStagingDirectory;
    static constexpr const char* kInventoryFile = "/var/tmp/kavo/stagingdirectory/ExportedSystemInventoryData.json";
    static constexpr const char* kInstallingBackup = "/opt/kavo/config/backup_cfg_installing.dat";

    struct KavoRun : kavotest::KavoRun
    {
        QString log;   // what this run logged
    };

    void SetUp() override
    {
        SettingsFixture::SetUp();
        QDir().mkpath("/var/tmp/kavo/import");
        QDir().mkpath(kStaging);
    }

    // kavo with its arguments on the scaled clock, to its end; `quellan`
    // sets the offline environment. A run that mounts media scales the clock
    // less, so that its host tools' time-outs hold on a loaded machine.
    KavoRun kavo(const QStringList& arguments, bool quellan = false, const char* clockScale = "0.001")
    {
        QFile::remove(kKavoLog);
        // Braced: the run is over before its log is read.
        return KavoRun{m_kavo(arguments, QByteArray(), clockScale, quellan ? QStringList{"QUELLAN=1"} : QStringList()),
                       fileText(kKavoLog)};
    }

    KavoRun importConfig(const QString& file = kFile, bool quellan = false)
    {
        return kavo({"-importconfig", file}, quellan);
    }

    // The writes (PUT, PATCH, POST, DELETE) of a run as "METHOD uri".
    std::vector<std::string> writes(const KavoRun& run) { return m_sim.writesIn(run.from, run.to); }

    // The bodies of a run's requests of that method to that page.
    std::vector<Json::Value> bodies(const KavoRun& run, const std::string& method, const char* uri)
    {
        std::vector<Json::Value> out;
        const auto journal = m_sim.requests();
        for (size_t i = run.from; i < run.to && i < journal.size(); ++i)
            if (journal[i].method == method && QString::fromStdString(journal[i].uri).compare(uri, Qt::CaseInsensitive) == 0)
                out.push_back(json(journal[i].body));
        return out;
    }

    int count(const KavoRun& run, const std::string& method, const char* uri)
    {
        return int(bodies(run, method, uri).size());
    }

    // A whole export of the current pages as part 1's builder writes it.
    void exportTo(const QString& path, bool fullForm)
    {
        auto record = QSharedPointer<CHIntent>::create();
        record->amm("parameter_name", QStringLiteral("FILENAME"));
        record->amm("parameter_value", path);
        QDir().mkpath(QFileInfo(path).absolutePath());
        CExportConfigCommandExecutor exporter(false, true, true, m_session.tovi(), HIntentList{record}, fullForm);
        ASSERT_EQ(exporter.execute(), 0);
    }

    // Log lines of the run holding the text (the log's 100-column pieces
    // joined again: compared without white space).
    static int logged(const KavoRun& run, const QString& text) { return squeezed(run.log).count(squeezed(text)); }
};

} // namespace kavotest
