#pragma once
// The infrastructure manager's server settings ("ZorbServerSettings",
// document "firmwaredriverbaselinesettings"): its firmware-baseline request
// and the state mirrored back to it. A contract with the manager. Members:
//   @odata.type, Name, Type, Modified string  ApplianceUri string
//   BaselineUri string  BaselineUriTimestamp string  InstallType string
//   ForceInstall bool  EnableVantorQueuedUpdates bool  WaitTimeInSeconds int
//   InstallSchedule child {DateTime, ScheduleOptions}
//   InstallState child {State, MessageID, AdditionalMessageIDs,
//                       InstalledStateTimestamp, InstallOrStageOccurredViaMode}
#include "CToviDocument.h"

class COperatingSystemSettingsNS : public CToviDocument<COperatingSystemSettingsNS>
{
public:
    COperatingSystemSettingsNS() : CToviDocument(QStringLiteral("COperatingSystemSettingsNS")) {}
    using CToviDocument::operator=;
};
