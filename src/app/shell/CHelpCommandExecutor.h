#pragma once
// "HELP" and "?": prints the help text file installed beside the program
// ("../doc/OnDemandHelp.txt" from the program's folder) to the console only.
#include "CCommandExecutor.h"

class CHelpCommandExecutor : public CCommandExecutor
{
public:
    CHelpCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface);

    int execute() override;  // 0 printed, 1 help file not readable
    bool isCommandAllowed() override { return true; }

    // Message type of the help text: printed, never logged.
    static constexpr MsgType kConsoleOnly = static_cast<MsgType>(3);
};
