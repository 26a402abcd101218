/*
 * Maps each table entry to one of two texts, chosen by controller generation. The enumerator's
 * value is used directly as the row index, so the table and the enumeration must change together:
 * a new enumerator needs its row at the same position. Besides controller URIs the rows hold local
 * file paths and a key name, so a result is not always something to request.
 */
#include "ToviUriTable.h"

#include <QtGlobal>

namespace {

// The entry field takes no part in choosing a text; it is there so that the lookup can assert that
// the row sits at its enumerator's index.
struct Row
{
    ToviUri entry;
    QString redfish;   // Vrel10 and later
    QString legacy;    // earlier generations
};

// In the order of the enumeration, so that an entry is its row's index.
const Row* rows()
{
    // Built once on the first call and kept until the program ends, which is why toviUri can hand
    // out references into it. The controller URIs in the redfish column end in "/" and their
    // legacy counterparts do not, so code that appends a segment must allow for both. The
    // "../schemas/" paths are relative, so the file they name depends on the folder they are
    // resolved against.
    static const Row table[] = {
        {ToviUri::ProvidersCollection, "/redfish/v1/Providers/", "/rest/v1/Providers"},
        {ToviUri::ManagersCollection, "/redfish/v1/Managers/", "/rest/v1/Managers"},
        {ToviUri::RegistryEn, "/redfish/v1/registrystore/registries/en/kavoreg.v2_4_0.kavoreg/",
         "/rest/v1/registrystore/registries/en/kavoreg.2.4.0"},
        {ToviUri::RegistryJp, "/redfish/v1/registrystore/registries/jp/kavoreg.v2_4_0.kavoreg/",
         "/rest/v1/registrystore/registries/jp/kavoreg.2.4.0"},
        {ToviUri::SchemaToolEn, "/redfish/v1/schemastore/en/KAVO.v2_4_0.json/", "/rest/v1/schemastore/en/kavo.2.4.0"},
        {ToviUri::SchemaSettingsEn, "/redfish/v1/schemastore/en/KAVOSettings.v2_4_0.json/",
         "/rest/v1/schemastore/en/kavosettings.2.4.0"},
        // The legacy task-settings schemas alone live under "/redfish/v1/".
        {ToviUri::SchemaTaskSettingsEn, "/redfish/v1/schemastore/en/KAVOTaskSettings.v2_4_0.json/",
         "/redfish/v1/schemastore/en/KAVOTaskSettings.2.4.0"},
        {ToviUri::SchemaSystemInventoryEn, "/redfish/v1/schemastore/en/KAVOSystemInventory.v2_4_0.json/",
         "/rest/v1/schemastore/en/kavosysteminventory.2.4.0"},
        {ToviUri::SchemaToolJp, "/redfish/v1/schemastore/jp/KAVO.v2_4_0.json/", "/rest/v1/schemastore/jp/kavo.2.4.0"},
        {ToviUri::SchemaSettingsJp, "/redfish/v1/schemastore/jp/KAVOSettings.v2_4_0.json/",
         "/rest/v1/schemastore/jp/kavosettings.2.4.0"},
        {ToviUri::SchemaTaskSettingsJp, "/redfish/v1/schemastore/jp/KAVOTaskSettings.v2_4_0.json/",
         "/redfish/v1/schemastore/jp/KAVOTaskSettings.2.4.0"},
        {ToviUri::SchemaSystemInventoryJp, "/redfish/v1/schemastore/jp/KAVOSystemInventory.v2_4_0.json/",
         "/rest/v1/schemastore/jp/kavosysteminventory.2.4.0"},
        {ToviUri::DateTime, "/redfish/v1/Managers/1/DateTime/", "/rest/v1/Managers/1/DateTime"},
        {ToviUri::ProviderFile, "../schemas/KAVOProvider_Vrel10.json", "../schemas/KAVOProvider.json"},
        {ToviUri::RegistryFileEn, "../schemas/KAVORegistryEN_Redfish_zipped.json.gz",
         "../schemas/KAVORegistryEN_Legacy_zipped.json.gz"},
        {ToviUri::RegistryFileJp, "../schemas/KAVORegistryJP_Redfish_zipped.json.gz",
         "../schemas/KAVORegistryJP_Legacy_zipped.json.gz"},
        {ToviUri::SchemaFileTool, "../schemas/KAVOSchema_Redfish_zipped.json.gz",
         "../schemas/KAVOSchema_Legacy_zipped.json.gz"},
        {ToviUri::SchemaFileSettings, "../schemas/KAVOSettingsSchema_Redfish_zipped.json.gz",
         "../schemas/KAVOSettingsSchema_Legacy_zipped.json.gz"},
        {ToviUri::SchemaFileTaskSettings, "../schemas/KAVOTasksettings_Redfish_zipped.json.gz",
         "../schemas/KAVOTasksettings_Legacy_zipped.json.gz"},
        {ToviUri::SchemaFileSystemInventory, "../schemas/KAVOSystemInventorySchema_Redfish_zipped.json.gz",
         "../schemas/KAVOSystemInventorySchema_Legacy_zipped.json.gz"},
        {ToviUri::OemKey, "Zorbe", "Zorb"},
        {ToviUri::ServerSettingsBase, "/redfish/v1/systems/1/zorbserversettings/", "/rest/v1/systems/1/zorbserversettings"},
        {ToviUri::ToolBase, "/redfish/v1/systems/1/zorbkavo/", "/rest/v1/systems/1/zorbkavo"},
        {ToviUri::SettingsDefaultFile, "../schemas/KAVOSettings_Vrel10.json", "../schemas/KAVOSettings.json"},
    };
    return table;
}

} // namespace

// The flag picks the column: OemKey gives "Zorbe" when it is true and "Zorb" when it is false. The
// reference points into the table, so a caller may keep it without copying.
const QString& toviUri(ToviUri entry, bool vrel10OrHigher)
{
    // The index is not range-checked, so the entry must be an enumerator that has a row.
    const Row& row = rows()[static_cast<int>(entry)];
    // Catches a row out of order in debug builds; Qt compiles the check out when QT_NO_DEBUG is
    // defined, so run a debug build after editing the table.
    Q_ASSERT(row.entry == entry);
    return vrel10OrHigher ? row.redfish : row.legacy;
}
