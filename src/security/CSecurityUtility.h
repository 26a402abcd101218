#pragma once
// The verifier: proves that files the program is about to run or stage are
// the maker's. The command factory creates one implementation
// (CSecurityUtilityLinux) for each executor graph that needs it and hands it
// out as QSharedPointer<CSecurityUtility>. Every check answers 0 when the
// files are verified and 1 when they are not; it is not a RetCode.
//
// The operations keep one fixed order: the bundle component checks take
// their places before verifyZorbMirelFiles, the key operations after it.
#include <QString>

class CSecurityUtility
{
public:
    virtual ~CSecurityUtility() {}

    // The deployment engine's files in the staging directory, against a
    // digest list signed by the maker or embedded in the program.
    virtual int verifyZorbMirelFiles(const QString& stagingDirectory) = 0;
};
