#include "CDropTable.h"

#include "CDBConnectionPool.h"
#include "CDBStatement.h"
#include "CGlobal.h"
#include "CHIntent.h"

#include <cstdio>
#include <cstdlib>

CDropTable::CDropTable(int argc, char** argv)
{
    if (argc <= 2) {
        CGlobal::printOnConsole(
            QStringLiteral("\nThe number of arguments passed is less. Please provide sufficient arguments\n"), true);
        return;
    }
    int next = 1;
    if (QString::fromUtf8(argv[next]).compare(QLatin1String("--debuglogdir"), Qt::CaseInsensitive) == 0)
        ++next;
    if (next < argc)
        m_dbFile = QString::fromUtf8(argv[next++]);
    for (; next < argc; ++next) {
        const QString argument = QString::fromUtf8(argv[next]);
        m_columnMode = m_columnMode || argument.contains(QLatin1Char(':'));
        m_tableArgs << argument;
    }
    m_argsValid = true;
}

CDropTable::~CDropTable() = default;

int CDropTable::run()
{
    if (!m_argsValid)
        return 1;
    // The set-up's outcome is printed by the pool and does not stop the run,
    // but a file that stayed busy past the wait does: every statement after
    // would fail at once.
    CDBConnectionPool::getInstance().setFileName(m_dbFile);
    const bool done = !CDBStatement::gaveUpOnBusy()
        && (m_columnMode ? CHIntent::resetTables(m_tableArgs) : CHIntent::dropTables(m_tableArgs));
    if (done) {
        CGlobal::printOnConsole(QStringLiteral("All the tables are dropped successfully.\n"), true);
        return 0;
    }
    CGlobal::printOnConsole(QStringLiteral("Error during dropping one or more tables.\n"), true);
    return 1;
}

void CDropTable::slot_start()
{
    const int status = run();
    std::fflush(stdout);
    std::exit(status);
}
