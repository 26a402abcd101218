#pragma once
// The settings namespace ("Settings"): the current request, its status and
// message IDs, deployment and reboot options, the schedule. Members (JSON
// keys, exact case):
//   RequestStatus string  MessageID string
//   AdditionalMessageIDs child list {MessageID string, MessageArgs string list}
//   OperationMode string  UriBaseline string  AdditionalBaseline string
//   UriBaselineVersion string
//   RebootOptions child {Action string, DelaySeconds int (60..3600),
//                        RebootMessage string (<= 256 characters)}
//   RebootAllowed bool
//   InstallationOptions child {Rewrite, Downgrade, FirmwareOnly, SoftwareOnly bool}
//   OptionalComponents child {SNMP, WBEM, Brume bool}
//   IgnoreWarnings bool  DirectDeploy bool  SaveLogs bool
//   StageRetryCount int  StageRetryDelay int  TpmByPassFlag bool
//   EnableVantorQueuedUpdates bool  WaitTimeInSeconds int
//   Schedule child {DateTime, ScheduleOptions, ScheduleType string,
//                   Recurrence int, ScheduledDelayedDateTime, ScheduleStatus string}
//   InstallOrStageOccurredViaMode string
//   InstallSet child list {InstallComponent string}
#include "CToviDocument.h"

class CZorbToolsSettingsNS : public CToviDocument<CZorbToolsSettingsNS>
{
public:
    CZorbToolsSettingsNS() : CToviDocument(QStringLiteral("CZorbToolsSettingsNS")) {}
    using CToviDocument::operator=;

    // Checks the baselines, the request status, the operation mode, the
    // reboot options and the reboot-allowed flag, logging every fault (and
    // appending its message to `faults`, when given); never changes the
    // document.
    bool isValid(QStringList* faults = nullptr) const;
};
