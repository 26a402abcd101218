#pragma once
// The ten value types a record member can hold, in one table: the name of the
// type in a column name, the SQL type of its column, and the value a fresh
// member of the type holds. Everything in the store that treats a member by
// its type (column names and types, binding and reading columns, the JSON
// writer, the migration's structures) looks the type up here, so the facts
// of a type stand in one place.
#include <QString>
#include <QVariant>
#include <QVector>

namespace membertypes {

// The types by what they are. Code that must act differently per type
// switches over this, and the compiler then names any kind it forgets.
enum class Kind { Bool, LongLong, Double, String, StringList, IntList, DoubleList, BoolList, Child, ChildList };

struct MemberType
{
    Kind kind;
    int typeNumber;        // what CHIntent::type answers for a member of this type
    QString suffix;        // the type's part of a column name, after "_h_"
    QString sqlType;       // the type of its column ("h_id" is the row id instead)
    QVariant freshValue;   // a new member's value; for a child, no record (a new
                           // plain record is made for every member, see
                           // CHIntent::addFreshMember)
};

// Every type, in a fixed order. Built on first use, once the record's own
// types are registered with Qt.
const QVector<MemberType>& all();
// The entry of a type number, or null for a value outside the ten types.
const MemberType* byType(int typeNumber);
// The entry whose suffix is exactly `suffix`, or null.
const MemberType* bySuffix(const QString& suffix);

} // namespace membertypes
