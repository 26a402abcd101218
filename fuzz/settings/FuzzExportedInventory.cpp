// The exported inventory's reader over a file of arbitrary bytes, as the
// import restores it: nothing may crash or throw; a read that fails leaves
// the caller's document untouched, a read that succeeds gives a document
// holding something and none of the four members a page carries.
#include "CImportConfigCommandExecutor.h"
#include "CZorbToolsSystemInventoryNS.h"
#include "GlobalConstants.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QString g_path;   // the inventory file, rewritten per input

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir folder;
    g_path = folder.filePath(EXPORT_SYSTEM_INVENTORY_FILE_NAME);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1024 * 1024)
        return 0;
    QFile file(g_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    CHIntent document;
    document.amm("untouched", true);
    const int result = CImportConfigCommandExecutor::readExportedInventory(g_path, document);
    bool ok = false;
    if (result == 1) {
        if (document.memberCount() != 1 || !document.gb("untouched", ok) || !ok)
            std::abort();
        return 0;
    }
    if (result != 0 || document.memberCount() == 0)
        std::abort();
    for (const QString& member : {TYPE_TAG, ODATA_TYPE, ODATA_ID, ODATA_CONTEXT})
        if (document.hasMember(member))
            std::abort();
    return 0;
}
