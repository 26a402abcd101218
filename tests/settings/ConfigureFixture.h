#pragma once
// The configure command against the controller simulator in a host sandbox:
// actuators made at test time (zips whose __main__.py records its argument
// list and working folder outside the staging folder, then exits with a
// scripted code or hangs), cut into pieces in the BLOB namespace "tmp",
// signed by a development key of the trust folder or by a foreign one; the
// manager's task list; the signature folder as a stage run leaves it.
#include "HostTest.h"
#include "SandboxPaths.h"
#include "TaskList.h"
#include "ControllerTest.h"

#include "CConfigureCommandExecutor.h"
#include "CISOMounter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <json/json.h>

namespace kavotest {

class ConfigureFixture : public ControllerTest
{
protected:
    ConfigureFixture() : ControllerTest(Layout::Providers) {}

    static constexpr const char* kRuns = "/tmp/actuator-runs";   // one line per run: argv, cwd
    static constexpr const char* kSignatures = "/opt/kavo/signature_files/";
    static constexpr const char* kConfigure = "/var/tmp/kavo/stagingdirectory/configure/";
    static constexpr const char* kDevKey = "316957DD";
    static constexpr const char* kForeignKey = "STRANGER";

    void SetUp() override
    {
        ControllerTest::SetUp();
        CClock::setScale(0.01);   // gpg and python need real time to start
        ASSERT_TRUE(m_work.isValid());
        writeFile("/fakehost/state/mounts", "/dev/sda1 on / type ext4 (rw)\n");
        m_sim.setPage(kTool, kValidTool);
        m_sim.setPage(kSettings, kValidSettings);
    }

    sim::BlobStore& blobs() { return m_sim.services().blobs; }

    // An actuator that records its run and exits with `exitCode` (a negative
    // code: it hangs).
    QByteArray actuator(int exitCode, const QString& tag)
    {
        const QString zip = m_work.filePath(tag + ".zip");
        const QString main = QStringLiteral(
                                 "import hashlib, os, sys, time\n"
                                 "with open('%1', 'a') as f:\n"
                                 "    f.write('%2 ' + hashlib.sha256(open(sys.argv[0], 'rb').read()).hexdigest() + ' '\n"
                                 "            + ' '.join(sys.argv) + ' ' + os.getcwd() + '\\n')\n"
                                 "if %3 < 0:\n"
                                 "    time.sleep(3600)\n"
                                 "sys.exit(%3)\n")
                                 .arg(kRuns, tag)
                                 .arg(exitCode);
        QProcess python;
        python.start("python3", {"-c",
                                 "import sys, zipfile\n"
                                 "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                 "    z.writestr('__main__.py', sys.argv[2])\n",
                                 zip, main});
        EXPECT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return readAll(zip);
    }

    // A detached signature of the bytes by a development key (or another).
    QByteArray sign(const QByteArray& content, const char* keyName)
    {
        // A home per key, so that the key signs.
        const QString home = m_work.filePath(QStringLiteral("gpg-home-%1").arg(keyName));
        QDir().mkpath(home);
        QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString key = fixture(QStringLiteral("keys-dev/gpg/%1.sec").arg(keyName));
        const QString file = m_work.filePath("to-sign"), signature = m_work.filePath("to-sign.sig");
        writeFile(file, content);
        QFile::remove(signature);
        const auto gpg = [&](const QStringList& args) {
            QProcess p;
            p.start("gpg", QStringList{"--homedir", home, "--batch", "--pinentry-mode", "loopback", "--passphrase", ""}
                               + args);
            EXPECT_TRUE(p.waitForFinished(60000));
            EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << p.readAllStandardError().toStdString();
            return p.readAllStandardOutput();
        };
        gpg({"--import", key});
        const QByteArray listed = gpg({"--with-colons", "--list-secret-keys"});
        QString fingerprint;
        for (const QByteArray& line : listed.split('\n'))
            if (fingerprint.isEmpty() && line.startsWith("fpr:"))
                fingerprint = QString::fromLatin1(line.split(':').value(9));
        gpg({"--local-user", fingerprint, "--detach-sign", "-o", signature, file});
        return readAll(signature);
    }

    // The signature folder as a stage run leaves it: the actuator's signature
    // and the development public keys (the foreign one with them).
    void stageSignature(const QString& actuatorName, const QByteArray& signature)
    {
        writeFile(QString(kSignatures) + actuatorName + ".sig", signature);
        writeFile(QString(kSignatures) + kDevKey + ".pub", readAll(sourceDir() + "/resources/keys-dev/"
                                                                    + kDevKey + ".pub"));
        writeFile(QString(kSignatures) + "STRANGER.pub", readAll(fixture("keys-dev/gpg/STRANGER.pub")));
    }

    // The bytes cut into `count` pieces under "<name>1".."<name>N" (one
    // piece: the bare name).
    void putPieces(const QString& name, const QByteArray& content, int count)
    {
        if (count == 1) {
            blobs().put("tmp", name.toStdString(), content.toStdString());
            return;
        }
        const int size = (content.size() + count - 1) / count;
        for (int i = 0; i < count; ++i)
            blobs().put("tmp", (name + QString::number(i + 1)).toStdString(),
                        content.mid(i * size, size).toStdString());
    }

    // A task of the manager's list.
    static Json::Value task(const char* type, int order, const char* programName, const char* state = "Pending",
                            const char* sourceUri = "http://depot.example/cfg.img")
    {
        Json::Value t(Json::objectValue);
        Json::Value& b = t["Properties"]["BaselineSettings"];
        b["Type"] = type;
        b["Order"] = order;
        b["ProgramName"] = programName;
        b["SourceUri"] = sourceUri;
        t["Properties"]["TaskResults"]["TaskState"] = state;
        t["Properties"]["TaskResults"]["MessageID"] = "";
        return t;
    }
    void managerTasks(const std::vector<Json::Value>& tasks)
    {
        m_sim.redfish().namespaces().setPage(kManagerTasks, taskList(tasks));
    }
    // (TaskState, MessageID) of each task of a page's list.
    std::vector<std::pair<std::string, std::string>> results(const char* uri)
    {
        std::vector<std::pair<std::string, std::string>> out;
        const Json::Value doc = m_sim.page(uri);
        for (const Json::Value& t : doc["TaskSettings"])
            out.emplace_back(t["Properties"]["TaskResults"]["TaskState"].asString(),
                             t["Properties"]["TaskResults"]["MessageID"].asString());
        return out;
    }

    static HIntentList options(std::initializer_list<std::pair<const char*, const char*>> records)
    {
        HIntentList list;
        for (const auto& r : records) {
            auto record = QSharedPointer<CHIntent>::create();
            record->amm("parameter_name", QString(r.first));
            record->amm("parameter_value", QString(r.second));
            list << record;
        }
        return list;
    }

    int configure(const HIntentList& parameters, bool offline = true, bool serverSettings = false)
    {
        CConfigureCommandExecutor executor(false, true, parameters, m_session.tovi(), m_session.adapter(), offline,
                                           serverSettings);
        return executor.execute();
    }

    // The run line an actuator of those bytes writes when run as python is
    // meant to run it.
    static QString runLine(const QString& tag, const QByteArray& zip)
    {
        return QStringLiteral("%1 %2 %3%1 %4").arg(tag, QString::fromLatin1(QCryptographicHash::hash(zip, QCryptographicHash::Sha256).toHex()), kConfigure, QString(kConfigure).chopped(1));
    }

    static QStringList runs()
    {
        QStringList lines = QString::fromUtf8(readAll(kRuns)).split('\n', Qt::SkipEmptyParts);
        return lines;
    }

    QTemporaryDir m_work;
};

} // namespace kavotest
