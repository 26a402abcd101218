// The writer process of StoreProcessTest: run only by it, with its task in
// the environment, never listed as a test of its own.
#include "CHIntent.h"
#include "StoreRecords.h"

#include <QFileInfo>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The record a worker writes as its n-th: every member derived from tag and
// n (StoreProcessTest checks them in this shape).
HSharedPtr workRecord(const QString& tag, int n)
{
    HSharedPtr p(new CStoreParent());
    p->amm(QStringLiteral("name"), QStringLiteral("%1-%2").arg(tag).arg(n));
    p->amm(QStringLiteral("size"), static_cast<long long>(n));
    p->amm(QStringLiteral("tags"), QStringList{tag, QString::number(n)});
    p->amm(QStringLiteral("child"), storetest::child(QStringLiteral("%1-%2-c").arg(tag).arg(n), 1), true);
    return p;
}

// Saves records until KAVO_STORE_WORKER_COUNT is reached (for ever with -1)
// into KAVO_STORE_WORKER_FILE, printing the id of each committed one.
TEST(StoreWorker, SaveLoop)
{
    const QByteArray file = qgetenv("KAVO_STORE_WORKER_FILE");
    if (file.isEmpty())
        GTEST_SKIP() << "run by the process tests only";
    storetest::openFreshDatabase(QFileInfo(QString::fromUtf8(file)).absolutePath());
    const QString tag = QString::fromUtf8(qgetenv("KAVO_STORE_WORKER_TAG"));
    const int count = qEnvironmentVariableIntValue("KAVO_STORE_WORKER_COUNT");
    for (int n = 0; count < 0 || n < count; ++n) {
        HSharedPtr p = workRecord(tag, n);
        const int id = p->save(-1, QString());
        ASSERT_GT(id, 0) << n;
        std::fprintf(stderr, "committed %d %d\n", n, id);
        std::fflush(stderr);
    }
}

} // namespace
