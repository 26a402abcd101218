// Several processes on one file, and a process killed in the middle of its
// writes. The workers are test_store_save_worker (StoreSaveWorker.cpp), with
// their task in the environment.
#include "CHIntent.h"
#include "RawDb.h"
#include "SandboxPaths.h"
#include "StoreRecords.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace {

// These names are the contract with the worker program, which finds its task under them. Changing
// one here means changing it there.
const char* const kFileVar = "KAVO_STORE_WORKER_FILE";
const char* const kTagVar = "KAVO_STORE_WORKER_TAG";
const char* const kCountVar = "KAVO_STORE_WORKER_COUNT";

// Returns as soon as the start is requested, so two workers can run side by side. The caller owns
// the process, and the tests hold it in a QScopedPointer.
QProcess* startWorker(const QString& file, const QString& tag, int count)
{
    QProcess* worker = new QProcess();
    // Extends the current environment rather than replacing it, so the worker keeps settings such
    // as library paths.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kFileVar), file);
    env.insert(QString::fromLatin1(kTagVar), tag);
    env.insert(QString::fromLatin1(kCountVar), QString::number(count));
    worker->setProcessEnvironment(env);
    // Standard error carries the reports of commits and must not be mixed with what the worker
    // prints on standard output.
    worker->setProcessChannelMode(QProcess::SeparateChannels);
    worker->start(kavotest::binaryDir() + QStringLiteral("/tests/store/test_store_save_worker"), QStringList());
    return worker;
}

// Every record the worker reports committed is there, whole.
void expectWhole(const RawDb& raw, const QString& tag, int n)
{
    // Follows the link rows from the parent to its child and counts the child's own links. For tag
    // A and number 499 the row must be size 499, tags "A|$|499", label "A-499-c" and 2 links.
    const QList<QStringList> rows = raw.rows(QStringLiteral(
        "SELECT p.size_h_LONGLONG, p.tags_h_STRINGLIST, c.label_h_STRING, "
        "(SELECT count(*) FROM CStoreChild_polymorphic l WHERE l.parent_id = c.h_id_h_LONGLONG) "
        "FROM CStoreParent p JOIN CStoreParent_polymorphic pl ON pl.parent_id = p.h_id_h_LONGLONG "
        "JOIN CStoreChild c ON c.h_id_h_LONGLONG = pl.child_id WHERE p.name_h_STRING = '%1-%2'").arg(tag).arg(n));
    // Fails for a missing record and for a doubled one, and returns before rows.first() is read
    // from an empty list. It leaves only this function; the calling test goes on.
    ASSERT_EQ(1, rows.size()) << tag.toStdString() << n;
    EXPECT_EQ((QStringList{QString::number(n), tag + QStringLiteral("|$|") + QString::number(n),
                           QStringLiteral("%1-%2-c").arg(tag).arg(n), QStringLiteral("2")}),
              rows.first());
}

TEST(StoreProcesses, TwoWritersOnOneFileLoseNothing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("kavo.pdb"));
    // Creates the tables and closes the pool again, so both workers start on a finished schema and
    // this process holds no connection while they write.
    storetest::openFreshDatabase(dir.path());
    storetest::closeDatabase();
    QScopedPointer<QProcess> a(startWorker(file, QStringLiteral("A"), 1000));
    QScopedPointer<QProcess> b(startWorker(file, QStringLiteral("B"), 1000));
    // Up to four minutes each. Waiting for the first does not hold up the second, which is already
    // running.
    ASSERT_TRUE(a->waitForFinished(240000));
    ASSERT_TRUE(b->waitForFinished(240000));
    EXPECT_EQ(0, a->exitCode()) << a->readAllStandardOutput().toStdString();
    EXPECT_EQ(0, b->exitCode()) << b->readAllStandardOutput().toStdString();
    RawDb raw(file);
    EXPECT_EQ(QStringLiteral("ok"), raw.one(QStringLiteral("PRAGMA integrity_check")));
    // Two workers with 1000 trees each, and one child with two leaves per tree, give 2000, 2000
    // and 4000 rows.
    EXPECT_EQ(2000, raw.count(QStringLiteral("CStoreParent")));
    EXPECT_EQ(2000, raw.count(QStringLiteral("CStoreChild")));
    EXPECT_EQ(4000, raw.count(QStringLiteral("CStoreLeaf")));
    for (const char* tag : {"A", "B"}) {
        // Counts distinct names, because a record written twice could hide a lost one in the
        // totals above.
        EXPECT_EQ(QStringLiteral("1000"), raw.one(QStringLiteral("SELECT count(DISTINCT name_h_STRING) FROM CStoreParent WHERE name_h_STRING LIKE '%1-%'").arg(QString::fromLatin1(tag))));
        for (int n : {0, 1, 499, 998, 999})
            expectWhole(raw, QString::fromLatin1(tag), n);
    }
}

TEST(StoreProcesses, KilledWriterLeavesASoundFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("kavo.pdb"));
    storetest::openFreshDatabase(dir.path());
    storetest::closeDatabase();
    // This worker gets -1 instead of a number of records and is ended by the signal below.
    QScopedPointer<QProcess> worker(startWorker(file, QStringLiteral("K"), -1));
    ASSERT_TRUE(worker->waitForStarted());
    // waitForReadyRead() watches only the current read channel, which is standard output unless
    // changed.
    worker->setReadChannel(QProcess::StandardError);
    QList<int> committed;
    QByteArray pending;
    // Ends after 150 reports, or when nothing arrives for 30 seconds or the worker exits. The
    // ASSERT below tells these apart.
    while (committed.size() < 150 && worker->waitForReadyRead(30000)) {
        pending += worker->readAllStandardError();
        int nl;
        // A read can stop in the middle of a line, so only text up to a newline is taken and the
        // rest waits in pending for the next read.
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(nl).split(' ');
            pending.remove(0, nl + 1);
            if (words.size() == 3 && words.first() == "committed")
                committed << words.at(1).toInt();
        }
    }
    ASSERT_GE(committed.size(), 150);
    ::kill(static_cast<pid_t>(worker->processId()), SIGKILL);
    // SIGKILL cannot be caught, so the worker has no chance to finish or roll back a write. The
    // process must be gone before the file is examined.
    ASSERT_TRUE(worker->waitForFinished(30000));

    RawDb raw(file);
    EXPECT_EQ(QStringLiteral("ok"), raw.one(QStringLiteral("PRAGMA integrity_check")));
    for (int n : committed)
        expectWhole(raw, QStringLiteral("K"), n);
    // Whatever was in flight is either whole or absent: no parent without its child.
    EXPECT_EQ(QStringLiteral("0"), raw.one(QStringLiteral(
        "SELECT count(*) FROM CStoreParent p WHERE NOT EXISTS (SELECT 1 FROM CStoreParent_polymorphic l WHERE l.parent_id = p.h_id_h_LONGLONG)")));
    // Each tree has exactly one child, so equal counts also rule out a child stored without its
    // parent.
    EXPECT_EQ(raw.count(QStringLiteral("CStoreParent")), raw.count(QStringLiteral("CStoreChild")));
}

} // namespace
