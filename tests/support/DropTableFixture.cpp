/*
 * Copies a prebuilt SQLite file for tests to change, and reads a database's tables and columns
 * back as text for comparison.
 */
#include "DropTableFixture.h"

#include "RawDb.h"

#include <QFile>

namespace droptabletest {

QString fixturePath()
{
    return QStringLiteral(KAVO_DROPTABLE_FIXTURE);
}

bool copyFixture(const QString& path)
{
    // QFile::copy() never overwrites, so a file left at `path` would make it fail.
    QFile::remove(path);
    // The copy inherits the source's permissions, so a read-only fixture would stay unwritable
    // without this.
    return QFile::copy(fixturePath(), path) && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

QMap<QString, TableRows> tableContents(const QString& path)
{
    RawDb raw(path);
    QMap<QString, TableRows> tables;
    for (const QStringList& t : raw.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"))) {
        const QString name = t.first();
        if (name == QLatin1String("sqlite_sequence"))
            continue;
        QString quoted = name;
        // Doubled quotes keep the identifier whole: a"b is queried as "a""b".
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        tables.insert(name, raw.rows(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(quoted)));
    }
    return tables;
}

QStringList columnNames(const QString& path, const QString& table)
{
    RawDb raw(path);
    QStringList names;
    for (const QStringList& r : raw.rows(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table)))
        names << r.first();
    return names;
}

} // namespace droptabletest
