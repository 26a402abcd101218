#pragma once
// The tool's copy of the offline BIOS and storage configuration tasks
// ("tasksettings"). Members:
//   TaskSettings child list, each {Properties child {
//     BaselineSettings child {Type string ("bios", "storage"), ProgramName
//       string, Order int, SourceUri string},
//     TaskResults child {TaskState string, MessageID string}}}
#include "CToviDocument.h"

class CTaskSettingsNS : public CToviDocument<CTaskSettingsNS>
{
public:
    CTaskSettingsNS() : CToviDocument(QStringLiteral("CTaskSettingsNS")) {}
    using CToviDocument::operator=;

    // Every content is accepted; nothing is read or logged.
    bool isValid(QStringList* = nullptr) const { return true; }
};
