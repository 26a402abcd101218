#pragma once
// "IMPORTKEYS dir=<folder>": imports the package-signing keys of a folder
// (its "*.pub" files and those in its "*.gz" archives) into the RPM database
// and records each in the list of imported keys. Refused while the request
// status is "Installing". Answers 0 when the import succeeded, 1 otherwise.
#include "CCommandExecutor.h"
#include "CSecurityUtilityLinux.h"

#include <QSharedPointer>

class CImportKeysCommandExecutor : public CCommandExecutor
{
public:
    CImportKeysCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface,
                               QSharedPointer<CSecurityUtilityLinux> verifier, HIntentList parameters);

    int execute() override;
    // Takes the folder from the parameters (the last non-empty
    // "parameter_value"); refuses without one, and while "RequestStatus" of
    // the settings reads "Installing" (any case). Reading the status may
    // raise the namespace interface's std::runtime_error.
    bool isCommandAllowed() override;

private:
    HIntentList m_parameters;                         // the command's parameter records
    QSharedPointer<CSecurityUtilityLinux> m_verifier;  // a verifier of this command's own
    QString m_folder;                                 // empty until isCommandAllowed fills it
};
