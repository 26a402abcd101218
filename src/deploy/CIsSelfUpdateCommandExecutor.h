#pragma once
// "ISSELFUPDATE": prints "yes" while the request in hand installs a new
// build of the program itself ("IsSelfUpdate" of the tool's namespace),
// "no" otherwise. The result is 1 on both answers: callers read the word.
// A member that is missing or no bool, or a tool page that cannot be
// loaded, raises from the namespace interface, so a failure never reads as
// "no".
#include "CCommandExecutor.h"

class CIsSelfUpdateCommandExecutor : public CCommandExecutor
{
public:
    CIsSelfUpdateCommandExecutor(bool autoMode, bool quiet, CToviInterface& namespaces);

    int execute() override;
    bool isCommandAllowed() override { return true; }

private:
    CToviInterface& m_namespaces;  // the process's
};
