// The self-update's record update and the own package's name rule on any
// installation return code (the first line), "KavoCompName" (the second) and
// system-inventory JSON (the rest). Nothing may crash; the records keep their
// number and order, only records naming the package change, an empty name
// changes none, and a name reaches a file only as a bare name of a regular
// file inside the staging directory.
#include "OwnPackage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

// A staging directory with the package, a folder and a link out of it.
const QString& stagingDirectory()
{
    static QTemporaryDir root;
    static const QString staging = [] {
        const QString path = root.path() + QStringLiteral("/staging");
        QDir().mkpath(path + QStringLiteral("/a"));
        QFile package(path + QStringLiteral("/kavo.zip"));
        package.open(QIODevice::WriteOnly);
        QFile outside(root.path() + QStringLiteral("/x.rpm"));
        outside.open(QIODevice::WriteOnly);
        QFile::link(root.path() + QStringLiteral("/x.rpm"), path + QStringLiteral("/link.zip"));
        return path;
    }();
    return staging;
}

void checkRecords(const HIntentList& records, const QString& name, bool installed)
{
    const HIntentList updated = withOwnRecordsUpdated(records, name, installed);
    if (updated.size() != records.size())
        __builtin_trap();
    for (int i = 0; i < records.size(); ++i) {
        bool has = false;
        const QString file = records[i] ? records[i]->gs(QStringLiteral("ComponentFileName"), has) : QString();
        const bool own = records[i] && !name.isEmpty() && file.contains(name);
        if (!own) {
            if (updated[i] != records[i])
                __builtin_trap();
            continue;
        }
        if (!updated[i] || updated[i] == records[i])
            __builtin_trap();
        const QString result = updated[i]->gs(QStringLiteral("DeploymentResult"), has);
        if (result != (installed ? QStringLiteral("Success") : QStringLiteral("Failed")))
            __builtin_trap();
        if (installed && updated[i]->gs(QStringLiteral("PreviousInstalledVersion"), has).isEmpty())
            __builtin_trap();
    }
}

void checkName(const QString& name)
{
    QString why;
    const QString path = ownPackagePath(stagingDirectory(), name, why);
    if (path.isEmpty())
        return;
    if (!why.isEmpty())
        __builtin_trap();
    const QString folder = stagingDirectory() + QLatin1Char('/');
    if (!isBareFileName(name) || !path.startsWith(folder) || path.mid(folder.size()).contains(QLatin1Char('/'))
        || QFileInfo(path).isSymLink() || !QFileInfo(path).isFile())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    const QList<QByteArray> parts = input.split('\n');
    const QString returnCode = QString::fromUtf8(parts.value(0));
    const QString name = QString::fromUtf8(parts.value(1));
    const int jsonStart = parts.size() > 2 ? parts[0].size() + parts[1].size() + 2 : int(size);
    const HSharedPtr document = CHIntent::toHIntentFromJson(QString::fromUtf8(input.mid(jsonStart)));
    if (document) {
        bool ok = false;
        checkRecords(document->ghl(QStringLiteral("ComponentInventory"), ok), name, ownPackageInstalled(returnCode));
    }
    checkName(name);
    return 0;
}
