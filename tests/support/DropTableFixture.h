#pragma once
// The table-drop tool's fixture (FixtureMaker.cpp, fixture.sql) and what
// tests compare against it.
#include <QMap>
#include <QString>
#include <QStringList>

namespace droptabletest {

// The fixture file as built; never written to.
QString fixturePath();
// A fresh copy of the fixture at `path`; false when it could not be made.
bool copyFixture(const QString& path);

// The tables the fixture holds (sqlite_sequence aside), by name, each with
// its rows in table order, every column as text.
using TableRows = QList<QStringList>;
QMap<QString, TableRows> tableContents(const QString& path);
// The column names of a table, in table order.
QStringList columnNames(const QString& path, const QString& table);

} // namespace droptabletest
