#pragma once
// The command line of zorbmirel_drop_table_x64 and its one run:
//
//   zorbmirel_drop_table_x64 [--debuglogdir] <DB_File> <TableName> ...
//   zorbmirel_drop_table_x64 [--debuglogdir] <DB_File> <TableName>:<Column>,<Column> ...
//
// A table argument holding ":" anywhere switches the whole run to the
// column form (CHIntent::resetTables); otherwise every argument names a table
// to drop (CHIntent::dropTables). "--debuglogdir", in any case and only in
// the first place, is passed over and takes no value.
#include <QObject>
#include <QString>
#include <QStringList>

class CDropTable : public QObject
{
    Q_OBJECT

public:
    // Takes the arguments, decoded as UTF-8; with fewer than three (the
    // program, the file and one more) it prints why and stays invalid.
    CDropTable(int argc, char** argv);
    ~CDropTable() override;

    // Points the store at the file, runs the operation, prints its outcome;
    // the exit status: 0 when every argument was carried out, else 1.
    int run();

public slots:
    // Ends the process with run()'s status; never returns.
    void slot_start();

private:
    QString m_dbFile;          // the database file, verbatim from the command line
    QStringList m_tableArgs;   // the table arguments after the file, in order
    bool m_argsValid = false;  // the arguments were taken (at least three given)
    bool m_columnMode = false; // a table argument holds ":"
};
