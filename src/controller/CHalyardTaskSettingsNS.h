#pragma once
// The infrastructure manager's configuration tasks ("halyardtasksettings",
// under the server settings); the same layout as the tool's copy
// (CTaskSettingsNS.h).
#include "CToviDocument.h"

class CHalyardTaskSettingsNS : public CToviDocument<CHalyardTaskSettingsNS>
{
public:
    CHalyardTaskSettingsNS() : CToviDocument(QStringLiteral("CHalyardTaskSettingsNS")) {}
    using CToviDocument::operator=;

    // Checks the task list entry by entry (an entry stops at its first
    // fault, the others are still checked), logging every fault; an empty
    // list is valid, a missing one not. Never changes the document.
    bool isValid() const;
};
