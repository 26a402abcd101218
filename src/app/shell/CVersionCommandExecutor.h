#pragma once
// "VERSION": prints the program's version, or with "short" the version text
// alone. Writes no request status.
#include "CCommandExecutor.h"

class CVersionCommandExecutor : public CCommandExecutor
{
public:
    CVersionCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface, bool shortForm);

    int execute() override;  // 0 always
    bool isCommandAllowed() override { return true; }

    static QString versionText();  // "2.4.0.0 \"55\""
    static QString versionLine();  // "Integrated Kavo Tools version 2.4.0.0 \"55\""

private:
    bool m_shortForm;  // the version text alone
};
