// droptable_fixture_maker <file>: writes the table-drop tool's fixture.
// The store saves a bundle of components with their devices and a loose
// component (class tables, link tables, link rows); then Debian's sqlite3
// adds the tables of fixture.sql, which the store never makes.
#include "CDBConnectionPool.h"
#include "CHIntent.h"
#include "FixtureRecords.h"

#include <QFile>
#include <QProcess>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <file> <fixture.sql>\n", argv[0]);
        return 2;
    }
    const QString file = QString::fromUtf8(argv[1]);
    QFile::remove(file);
    CDBConnectionPool::getInstance().setFileName(file);
    CHIntent::initializeDataBase();
    if (droptabletest::bundle(QStringLiteral("b1"))->save(-1, QString()) <= 0
        || droptabletest::component(QStringLiteral("loose"), 1)->save(-1, QString()) <= 0) {
        std::fprintf(stderr, "saving the fixture's records failed\n");
        return 1;
    }
    CDBConnectionPool::getInstance().reset();

    QProcess sqlite;
    sqlite.setStandardInputFile(QString::fromUtf8(argv[2]));
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), file});
    if (!sqlite.waitForFinished(60000) || sqlite.exitStatus() != QProcess::NormalExit || sqlite.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", sqlite.readAllStandardError().constData());
        return 1;
    }
    return 0;
}
