/*
 * The values are read from the namespace on each call, so the answer follows the self-update's
 * state at that moment.
 */
#include "ComponentExclusions.h"

#include "CToviInterface.h"
#include "GlobalConstants.h"

QStringList componentExclusions(CToviInterface& toviInterface)
{
    if (toviInterface.getString(ZORBTOOLS_NS, QStringLiteral("SelfUpdateStatus"))
            .compare(QLatin1String("Completed"), Qt::CaseInsensitive) != 0)
        return {};
    return {toviInterface.getString(ZORBTOOLS_NS, QStringLiteral("KavoCompName"))};
}
