#pragma once
// "CLEARVANTORCREDS": deletes the stored controller login (its record and
// key file). No request state holds it back.
#include "CCommandExecutor.h"

class CToviAdapter;

class CClearVantorCredsCommandExecutor : public CCommandExecutor
{
public:
    CClearVantorCredsCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface, CToviAdapter& adapter);

    // 0 removed, 1 removal failed.
    int execute() override;
    // Refuses while the request is staging, installing or activating; the
    // command itself does not consult it.
    bool isCommandAllowed() override;

private:
    CToviAdapter& m_adapter;  // the process's REST adapter
};
