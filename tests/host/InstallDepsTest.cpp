// scripts/install-deps.sh as a user without root runs it: with sudo it asks
// apt through sudo; without sudo it names the missing packages and the
// command to run, and ends with 1. Stand-ins on a PATH of their own tell it
// which packages are missing (dpkg-query) and log what it runs.
#include "SandboxPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QFile::Permissions kOpen = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

void write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
    ASSERT_TRUE(file.setPermissions(kOpen));
}

} // namespace

TEST(InstallDeps, WithoutRootItUsesSudoOrSaysWhatToRun)
{
    const struct {
        const char* label;
        bool withSudo;
        int exitCode;
        QByteArray err;
        QByteArray ran;  // what apt-get was asked, through sudo
    } cases[] = {
        {"sudo at hand", true, 0, "",
         "apt-get update -qq\napt-get install -y -qq --no-install-recommends bubblewrap zip\n"},
        {"no sudo", false, 1,
         "install-deps.sh: these packages are missing: bubblewrap zip\n"
         "Neither root nor sudo is at hand to install them; as root, run:\n"
         "  apt-get update && apt-get install -y --no-install-recommends bubblewrap zip\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFile::setPermissions(dir.path(), kOpen));  // the unprivileged user reads it
        const QString tools = dir.filePath("tools");
        ASSERT_TRUE(QDir().mkpath(tools));
        ASSERT_TRUE(QDir().mkpath(dir.filePath("log")));
        ASSERT_TRUE(QFile::setPermissions(dir.filePath("log"), kOpen | QFile::WriteGroup | QFile::WriteOther));
        for (const char* tool : {"id", "grep"})
            ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/") + tool, tools + "/" + tool));
        // Every package is installed but two.
        write(tools + "/dpkg-query",
              "#!/bin/sh\n"
              "for last; do :; done\n"
              "case \"$last\" in bubblewrap|zip) exit 1 ;; esac\n"
              "printf 'install ok installed'\n");
        if (c.withSudo)
            write(tools + "/sudo", "#!/bin/sh\necho \"$*\" >> " + QFile::encodeName(dir.filePath("log/sudo")) + "\n");
        QFile::copy(kavotest::sourceDir() + "/scripts/install-deps.sh", dir.filePath("install-deps.sh"));

        QProcess script;
        QProcessEnvironment env;
        env.insert("PATH", tools);
        script.setProcessEnvironment(env);
        const QStringList run{"/bin/bash", dir.filePath("install-deps.sh")};
        if (::geteuid() == 0)
            script.start("/usr/bin/setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + run);
        else
            script.start(run.first(), run.mid(1));
        ASSERT_TRUE(script.waitForFinished(30000));
        const QByteArray err = script.readAllStandardError();
        EXPECT_EQ(script.exitCode(), c.exitCode) << err.toStdString();
        EXPECT_EQ(err, c.err);
        QFile ran(dir.filePath("log/sudo"));
        EXPECT_EQ(ran.open(QIODevice::ReadOnly) ? ran.readAll() : QByteArray(), c.ran);
    }
}
