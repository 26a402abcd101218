#pragma once
// The system-inventory namespace ("SystemInventory"): the component
// inventory and the results of the last stage, deploy or verify, produced by
// the deployment engine adapter and written whole. Members:
//   @odata.id, @odata.context string (set by the constructor, Vrel10 and later)
//   ComponentInventory child list (ComponentName, ComponentFileName,
//     VersionInBaseline, InstalledVersion, PreviousInstalledVersion,
//     DeploymentResult, ReasonForFailedDependency ...)
//   ComponentCount, FirmwareComponentCount, SoftwareAndDriverComponentCount int
//   HasFailedDependencies, HasOmittedComponents, RebootRequiredAfterDeploy,
//     IsInstallerSuccess bool
//   FailedDependencyComponents, FailedDependencyVerificationFailedComponents child list
//   NodeStatus string  FailedComponents string list
#include "CToviDocument.h"

class CZorbToolsSystemInventoryNS : public CToviDocument<CZorbToolsSystemInventoryNS>
{
public:
    // On a server of generation Vrel10 or later (CGlobal::g_isVrel10orHigher)
    // the document starts with its "@odata.id" and "@odata.context"; before,
    // it starts empty.
    CZorbToolsSystemInventoryNS();
    using CToviDocument::operator=;
};
