#pragma once
// The engine's file lists as the stage road hands them to the engine-file
// copies, for the tests and the benchmark.
#include <QStringList>

namespace kavotest {

inline QStringList requiredEngineFiles(bool debranded)
{
    const QString prefix = debranded ? QString() : QStringLiteral("zorb");
    return {QStringLiteral("gatherlogs.sh"),          QStringLiteral("brisel"),
            prefix + QStringLiteral("mirel_bin_x64"), QStringLiteral("libbrisel64.so"),
            prefix + QStringLiteral("mirel_drop_table_x64"), prefix + QStringLiteral("mirel_migration_x64"),
            prefix + QStringLiteral("mirel_service_x64"), QStringLiteral("*mirel*_b*.txt")};
}

inline QStringList restToolFiles()
{
    return {QStringLiteral("vantorrest_vesk.so"), QStringLiteral("vantorrest"), QStringLiteral("vantorrest.conf"),
            QStringLiteral("redfish.conf")};
}

inline QStringList remainingEngineFiles()
{
    return {QStringLiteral("qapi_cn.qm"), QStringLiteral("qapi_en.qm"), QStringLiteral("qapi_ja.qm"),
            QStringLiteral("masterdependency.xml"), QStringLiteral("platformdependency.xml")};
}

} // namespace kavotest
