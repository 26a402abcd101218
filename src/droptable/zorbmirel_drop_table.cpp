// The entry of zorbmirel_drop_table_x64: the store and the logger take the
// tool's options before anything else runs, then the one run starts from the
// event loop.
#include "CDropTable.h"
#include "CGlobal.h"
#include "LoggerOptions.h"
#include "StoreOptions.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    StoreOptions::set(StoreOptions::dropTool());
    LoggerOptions::set(LoggerOptions::dropTool());
    QCoreApplication application(argc, argv);
    if (argc > 2) {
        CDropTable dropTable(argc, argv);
        QTimer::singleShot(0, &dropTable, &CDropTable::slot_start);
        return application.exec();
    }
    const QString program = QString::fromUtf8(argv[0]);
    CGlobal::printOnConsole(QStringLiteral("\nThe number of arguments passed is not sufficient.\n"), true);
    CGlobal::printOnConsole(QStringLiteral("Usage1: %1 <DB_File> <TableName> [<TableName> ...]\nUsage2: %2 "
                                           "<DB_File> <TableName>:<Column1>,<Column2>,<ColumnN> "
                                           "[<TableName>:<Column1>,<Column2>,<ColumnN> ...]\n")
                                .arg(program, program),
                            true);
    return 1;
}
