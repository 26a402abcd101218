#pragma once
// The switch members of the namespace documents' child objects ("BRUME",
// "Rewrite", ...) are matched without regard to letter case: the page the
// controller holds may spell "Brume" where the program's words say "BRUME".
// They are read and written under the names the record already holds, so
// that a write never adds a second member in another case beside the one
// the page has.
#include "CHIntent.h"

#include <QStringList>

namespace MemberNames {

// The names of the members of `record` that are `name` with letter case
// ignored, in member order; empty when it holds none.
inline QStringList held(const CHIntent& record, const QString& name)
{
    QStringList names;
    for (const QString& member : record.getMemberList()) {
        if (member.compare(name, Qt::CaseInsensitive) == 0)
            names << member;
    }
    return names;
}

// True when one of those members is a bool holding true.
inline bool anySet(const CHIntent& record, const QString& name)
{
    for (const QString& member : held(record, name)) {
        bool ok = false;
        if (record.type(member) == QMetaType::Bool && record.gb(member, ok))
            return true;
    }
    return false;
}

} // namespace MemberNames
