/*
 * Keeps one table tying each value kind to its type number, column suffix, SQL type and starting
 * value, with two linear searches over it. Both searches return pointers into that table, so
 * callers share the entries and must not delete them.
 */
#include "MemberTypes.h"

#include "CHIntent.h"

namespace membertypes {

const QVector<MemberType>& all()
{
    // The registered names ("IntList" ...) are typedefs of these same numbers.
    static const QVector<MemberType> table{
        {Kind::Bool, QMetaType::Bool, QStringLiteral("BOOL"), QStringLiteral("VARCHAR(6)"), QVariant(false)},
        {Kind::LongLong, QMetaType::LongLong, QStringLiteral("LONGLONG"), QStringLiteral("INTEGER"), QVariant(0LL)},
        {Kind::Double, QMetaType::Double, QStringLiteral("DOUBLE"), QStringLiteral("DOUBLE"), QVariant(0.0)},
        {Kind::String, QMetaType::QString, QStringLiteral("STRING"), QStringLiteral("TEXT"), QVariant(QString())},
        {Kind::StringList, QMetaType::QStringList, QStringLiteral("STRINGLIST"), QStringLiteral("TEXT"),
         QVariant(QStringList())},
        {Kind::IntList, qMetaTypeId<IntList>(), QStringLiteral("INTLIST"), QStringLiteral("TEXT"),
         QVariant::fromValue(IntList())},
        {Kind::DoubleList, qMetaTypeId<DoubleList>(), QStringLiteral("DOUBLELIST"), QStringLiteral("TEXT"),
         QVariant::fromValue(DoubleList())},
        {Kind::BoolList, qMetaTypeId<BoolList>(), QStringLiteral("BOOLLIST"), QStringLiteral("TEXT"),
         QVariant::fromValue(BoolList())},
        {Kind::Child, qMetaTypeId<HSharedPtr>(), QStringLiteral("HINTENT"), QStringLiteral("TEXT"),
         QVariant::fromValue(HSharedPtr())},
        {Kind::ChildList, qMetaTypeId<HIntentList>(), QStringLiteral("HINTENTLIST"), QStringLiteral("TEXT"),
         QVariant::fromValue(HIntentList())},
    };
    // C++ runs the initialisation of a function-local static once, even when several threads make
    // the first call together.
    return table;
}

const MemberType* byType(int typeNumber)
{
    for (const MemberType& t : all())
        if (t.typeNumber == typeNumber)
            return &t;
    return nullptr;
}

const MemberType* bySuffix(const QString& suffix)
{
    // The match is whole and case-sensitive: "INTLIST" finds the IntList entry, "intlist" finds
    // none.
    for (const MemberType& t : all())
        if (t.suffix == suffix)
            return &t;
    // An unknown suffix is an ordinary outcome: setMemberFromColumn then leaves the member as it
    // was.
    return nullptr;
}

} // namespace membertypes
