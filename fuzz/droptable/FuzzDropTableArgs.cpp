// Random argument lists for zorbmirel_drop_table_x64, each run on a fresh
// copy of its fixture with the tool's options. The input is the arguments
// after the database file, separated by NUL bytes; a first byte of 1 puts
// "--debuglogdir" before the file. A run must not crash, and every table
// that no argument names (itself, or the table whose link table it is)
// keeps all its rows unchanged.
#include "CDBConnectionPool.h"
#include "CDropTable.h"
#include "DropTableFixture.h"
#include "StoreOptions.h"

#include <QByteArrayList>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir* g_work = nullptr;
QString g_db;
QMap<QString, droptabletest::TableRows> g_fixture;

// The table an argument names: the part before a first ":", or all of it.
QString namedTable(const QString& argument)
{
    return argument.section(QLatin1Char(':'), 0, 0);
}

bool isNamed(const QString& table, const QStringList& arguments)
{
    const QString suffix = QStringLiteral("_polymorphic");
    for (const QString& argument : arguments) {
        const QString named = namedTable(argument);
        if (named.compare(table, Qt::CaseInsensitive) == 0
            || (table.endsWith(suffix) && named.compare(table.chopped(suffix.size()), Qt::CaseInsensitive) == 0))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StoreOptions::set(StoreOptions::dropTool());
    // The tool's messages would drown the fuzzer's own.
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    g_work = new QTemporaryDir();
    g_db = QDir(g_work->path()).filePath(QStringLiteral("zorbmirel.pdb"));
    g_fixture = droptabletest::tableContents(droptabletest::fixturePath());
    if (g_fixture.isEmpty())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const bool debugLogDir = input.startsWith('\x01');
    if (debugLogDir)
        input.remove(0, 1);
    const QByteArrayList parts = input.isEmpty() ? QByteArrayList() : input.split('\0');
    if (parts.size() > 64)
        return 0;

    // The pool must hold no connection to the file the copy replaces.
    CDBConnectionPool::getInstance().reset();
    if (!droptabletest::copyFixture(g_db))
        std::abort();

    QByteArrayList argv{QByteArrayLiteral("zorbmirel_drop_table_x64")};
    if (debugLogDir)
        argv << QByteArrayLiteral("--debuglogdir");
    argv << g_db.toUtf8();
    QStringList arguments;
    for (const QByteArray& part : parts) {
        argv << part;
        arguments << QString::fromUtf8(part);
    }
    QVector<char*> pointers;
    for (QByteArray& a : argv)
        pointers << a.data();
    CDropTable tool(pointers.size(), pointers.data());
    tool.run();
    CDBConnectionPool::getInstance().reset();

    const auto after = droptabletest::tableContents(g_db);
    for (auto it = g_fixture.constBegin(); it != g_fixture.constEnd(); ++it) {
        if (!isNamed(it.key(), arguments) && after.value(it.key()) != it.value()) {
            std::fprintf(stderr, "table %s changed though no argument named it\n", it.key().toUtf8().constData());
            std::abort();
        }
    }
    return 0;
}
