#pragma once
// The verifier: proves that files the program is about to run or stage are
// the maker's. The command factory creates one implementation
// (CSecurityUtilityLinux) for each executor graph that needs it and hands it
// out as QSharedPointer<CSecurityUtility>. Every check answers 0 when the
// files are verified and 1 when they are not; it is not a RetCode.
//
// The operations keep one fixed order: the bundle component checks, the
// engine-file check, then the key operations.
#include <QString>

class CSecurityUtility
{
public:
    virtual ~CSecurityUtility() {}

    // Every KZEXE and RPM package in the staging directory: RPMs by their
    // signature and signer, the rest (and RPMs failing that) by the embedded
    // digest list of components trusted unsigned.
    virtual int verifyComponents(const QString& stagingDirectory) = 0;
    // One RPM package (the program's own update): a good signature by a key
    // that the list of imported keys names.
    virtual int verifyComponent(const QString& packagePath) = 0;
    // The deployment engine's files in the staging directory, against a
    // digest list signed by the maker or embedded in the program.
    virtual int verifyZorbMirelFiles(const QString& stagingDirectory) = 0;
    // Makes sure the four known package-signing keys are in the RPM database.
    virtual int importKnownComponentKeys() = 0;
    // Whether one package's signature names one of the four known keys.
    virtual int checkComponentForKnownKey(const QString& packagePath) = 0;
};
