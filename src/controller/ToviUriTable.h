#pragma once
// The controller URIs and the installed files of the REST adapter, each in
// the form of its controller generation: the Redfish form on Vrel10 and
// later, the legacy form before. Relative file names are resolved against
// the adapter's application directory by their users.
#include <QString>

enum class ToviUri {
    ProvidersCollection,
    ManagersCollection,
    RegistryEn,
    RegistryJp,
    SchemaToolEn,
    SchemaSettingsEn,
    SchemaTaskSettingsEn,
    SchemaSystemInventoryEn,
    SchemaToolJp,
    SchemaSettingsJp,
    SchemaTaskSettingsJp,
    SchemaSystemInventoryJp,
    DateTime,
    ProviderFile,
    RegistryFileEn,
    RegistryFileJp,
    SchemaFileTool,
    SchemaFileSettings,
    SchemaFileTaskSettings,
    SchemaFileSystemInventory,
    OemKey,                  // key of the maker's part of controller resources
    ServerSettingsBase,      // the infrastructure manager's namespaces
    ToolBase,                // the tool's own namespaces
    SettingsDefaultFile,     // default document of the settings namespace
};

// The entry in the form of the generation.
const QString& toviUri(ToviUri entry, bool vrel10OrHigher);
