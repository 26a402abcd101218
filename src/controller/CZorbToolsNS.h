#pragma once
// The tool's own namespace ("ZORBKAVO"): update mode, polling interval,
// staging folder, who placed the current request, self-update and service
// facts. Members (JSON keys, exact case):
//   Mode string  PollingIntervalInMinutes int (2..1440)  StagingDirectory string
//   OperationRequestor string  IsSelfUpdate bool  SelfUpdateStatus string
//   KavoCompName string  ZORBMIRELPID int  LastBootUptime string
//   LastOperationTime string  ServiceState string  ServiceVersion string
//   Verify string  @odata.type string (Type before Vrel10)
#include "CToviDocument.h"

class CZorbToolsNS : public CToviDocument<CZorbToolsNS>
{
public:
    CZorbToolsNS() : CToviDocument(QStringLiteral("CZorbToolsNS")) {}
    using CToviDocument::operator=;

    // Checks PollingIntervalInMinutes, StagingDirectory, Mode and
    // OperationRequestor, logging every fault (and appending its message to
    // `faults`, when given); never changes the document.
    bool isValid(QStringList* faults = nullptr) const;
};
