/*
 * Masks a copy of a record by recursion through its nested records and lists, then turns that copy
 * into JSON text.
 */
#include "RecordMask.h"

#include "GlobalConstants.h"

namespace RecordMask {

namespace {

void mask(CHIntent& record, int depth)
{
    if (depth > CHIntent::kMaxJsonDepth)
        return;
    for (const QString& name : record.getMemberList()) {
        bool ok = false;
        // The name is tested before the kind of value, so a configuration that is itself a record
        // or list is replaced whole.
        if (name.compare(QLatin1String("configuration"), Qt::CaseInsensitive) == 0) {
            record.removeMember(name);
            record.amm(name, REPLACINGSTRING);
        } else if (const HSharedPtr child = record.gh(name, ok); ok && child) {
            mask(*child, depth + 1);
        } else {
            for (const HSharedPtr& element : record.ghl(name, ok))
                mask(*element, depth + 1);
        }
    }
}

} // namespace

QString loggable(const CHIntent& record)
{
    CHIntent copy(record);
    mask(copy, 0);
    return copy.toJsonFromHIntent();
}

} // namespace RecordMask
