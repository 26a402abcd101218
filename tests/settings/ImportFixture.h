#pragma once
// The import commands: the real kavo program run in this host sandbox
// against the controller simulator of the test's own process (at the
// host's device names), so that the controller's pages can be laid out and
// edited between runs and every request kavo sent is read from its journal;
// settings files laid out by hand or written by the export executor.
#include "SettingsFixture.h"

#include "CImportConfigCommandExecutor.h"
#include "CImportConfigFromFennicCommandExecutor.h"
#include "LogFile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <string>
#include <vector>

namespace kavotest {

class ImportFixture : public SettingsFixture
{
protected:
    static constexpr const char* kKavo = "/opt/kavo/bin/kavo";
    static constexpr const char* kKavoLog = "/var/tmp/kavo/kavo_1.log";
    static constexpr const char* kFile = "/var/tmp/kavo/import/settings.dat";
    static constexpr const char* kStaging = "/var/tmp/kavo/stagingdirectory";
    static constexpr const char* kInventoryFile = "/var/tmp/kavo/stagingdirectory/ExportedSystemInventoryData.json";
    static constexpr const char* kInstallingBackup = "/opt/kavo/config/backup_cfg_installing.dat";

    struct KavoRun
    {
        int status = -1;
        QString out;        // console, both channels
        QString log;        // what this run logged
        size_t from = 0;    // the journal's length when the run began
        size_t to = 0;      // and when it ended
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
        KavoRun run;
        QFile::remove(kKavoLog);
        run.from = requests().size();
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KAVO_CLOCK_SCALE", clockScale);
        if (quellan)
            environment.insert("QUELLAN", "1");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(kKavo, arguments);
        EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(' ').toStdString();
        run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAll());
        run.log = fileText(kKavoLog);
        run.to = requests().size();
        return run;
    }

    KavoRun importConfig(const QString& file = kFile, bool quellan = false)
    {
        return kavo({"-importconfig", file}, quellan);
    }

    // The writes (PUT, PATCH, POST, DELETE) of a run as "METHOD uri".
    std::vector<std::string> writes(const KavoRun& run)
    {
        std::vector<std::string> out;
        const auto journal = requests();
        for (size_t i = run.from; i < run.to && i < journal.size(); ++i)
            if (journal[i].method != "GET")
                out.push_back(journal[i].method + " " + journal[i].uri);
        return out;
    }

    // The bodies of a run's requests of that method to that page.
    std::vector<Json::Value> bodies(const KavoRun& run, const std::string& method, const char* uri)
    {
        std::vector<Json::Value> out;
        const auto journal = requests();
        for (size_t i = run.from; i < run.to && i < journal.size(); ++i)
            if (journal[i].method == method && QString::fromStdString(journal[i].uri).compare(uri, Qt::CaseInsensitive) == 0)
                out.push_back(json(journal[i].body));
        return out;
    }

    int count(const KavoRun& run, const std::string& method, const char* uri)
    {
        return int(bodies(run, method, uri).size());
    }

    static void writeText(const QString& path, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(text);
    }

    // A whole export of the current pages as part 1's builder writes it.
    void exportTo(const QString& path, bool fullForm)
    {
        auto record = QSharedPointer<CHIntent>::create();
        record->amm("parameter_name", QStringLiteral("FILENAME"));
        record->amm("parameter_value", path);
        QDir().mkpath(QFileInfo(path).absolutePath());
        CExportConfigCommandExecutor exporter(false, true, true, tovi(), HIntentList{record}, fullForm);
        ASSERT_EQ(exporter.execute(), 0);
    }

    // Log lines of the run holding the text (the log's 100-column pieces
    // joined again: compared without white space).
    static int logged(const KavoRun& run, const QString& text) { return squeezed(run.log).count(squeezed(text)); }
};

} // namespace kavotest
