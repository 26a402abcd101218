#include "EngineFileLists.h"

#include <QCryptographicHash>

namespace {

// The two lists, each held as one blank-separated string; item 5 is the
// table-dropping tool that the unbranded engine ships under its own name.
const char kUnbrandedFiles[] =
    "gatherlogs.sh x64/brisel x64/mirel_bin_x64 x64/mirel_service_x64 x64/mirel_drop_table_x64 "
    "x64/libbrisel64.so x64/mirel_migration_x64";
const char kBrandedFiles[] =
    "gatherlogs.sh x64/brisel x64/zorbmirel_bin_x64 x64/zorbmirel_service_x64 x64/zorbmirel_drop_table_x64 "
    "x64/libbrisel64.so x64/zorbmirel_migration_x64";

} // namespace

namespace EngineFileLists {

QStringList engineFiles(bool unbranded)
{
    return QString::fromLatin1(unbranded ? kUnbrandedFiles : kBrandedFiles).split(QLatin1Char(' '));
}

QString digestField(const QByteArray& output)
{
    return QString::fromUtf8(output).section(QLatin1Char(' '), 0, 0);
}

QByteArray digestOfListing(const QByteArray& listing)
{
    // Every line sha512sum prints ends with a line break; only the last one
    // was trimmed off, and nothing else: each line starts with its digest.
    const QByteArray printed = listing.isEmpty() ? listing : listing + '\n';
    return QCryptographicHash::hash(printed, QCryptographicHash::Sha512).toHex() + "  -";
}

} // namespace EngineFileLists
