#pragma once
// The check of the infrastructure manager's server-settings document before
// the program acts on its request: only members and values the program
// understands may stand in it. Names and values compare without regard to
// case.
//
//   top level                       accepted when
//   ForceInstall                    stored as a bool
//   InstallState                    a child whose members all pass below
//   InstallType                     a text: FirmwareOnly, FirmwareAndOSDrivers
//                                   or FirmwareOnlyOffline
//   ApplianceUri, BaselineUri, BaselineUriTimestamp, InstallSchedule,
//   EnableVantorQueuedUpdates, Modified, Name, Type, @odata.type   any value
//   anything else                   refused
//
//   in InstallState
//   State                           a text naming one of the fourteen states
//   MessageID, AdditionalMessageIDs, InstalledStateTimestamp,
//   InstallOrStageOccurredViaMode   any value
//   anything else                   refused
//
// The manager's contract accepts "ActivationFailed" as a state (and so
// refuses "ActivateFailed", which the program itself writes).
//
// Members are walked in the record's member order, which is not the
// document's: when several are wrong, which one is named is not fixed. The
// walk stops at the first refused member and logs it at ERROR; every member
// looked at is logged at INFO first. The document is only read.
#include "CHIntent.h"

class HalyardSettingsCheck
{
public:
    // 0 when every member passes (an empty document passes), 1 at the first
    // that does not.
    static int validate(const CHIntent& serverSettings);

private:
    static bool topMemberPasses(const CHIntent& document, const QString& member);
    static bool installStatePasses(const CHIntent& document, const QString& member);
    static bool stateMemberPasses(const CHIntent& installState, const QString& member);
};
