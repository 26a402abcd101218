// The connection pool shared by threads: every change of the pool (file,
// reset, pop, push) runs under its one lock, so ThreadSanitizer sees no race
// and the pool never keeps a connection of a file it has left.
#include "CDBConnection.h"
#include "CDBConnectionPool.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(PoolThreads, FileChangesAndResetsWhileConnectionsComeAndGo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString files[] = {dir.filePath(QStringLiteral("a.pdb")), dir.filePath(QStringLiteral("b.pdb"))};
    CDBConnectionPool& pool = CDBConnectionPool::getInstance();
    pool.reset();
    pool.setFileName(files[0]);

    std::atomic<bool> done{false};
    std::vector<std::thread> users;
    for (int t = 0; t < 3; ++t) {
        users.emplace_back([&] {
            while (!done.load()) {
                QSharedPointer<CDBConnection> conn = pool.popDBConnection();
                pool.pushDBConnection(conn);
            }
        });
    }
    for (int i = 1; i <= 60; ++i) {
        if (i % 10 == 0)
            pool.reset();
        pool.setFileName(files[i % 2]);
    }
    done.store(true);
    for (std::thread& user : users)
        user.join();

    // Whatever the pool kept idle is on the file it now serves.
    const QString file = pool.fileName();
    EXPECT_EQ(file, files[0]);
    std::vector<QSharedPointer<CDBConnection>> idle;
    for (int i = 0; i < 8; ++i) {
        idle.push_back(pool.popDBConnection());
        EXPECT_EQ(idle.back()->getFileName(), file) << i;
    }
    pool.reset();
}
