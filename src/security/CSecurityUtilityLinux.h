#pragma once
// The verifier of this host. Its engine-file check takes one of three roads,
// chosen by what the staging directory holds, with no fall-back between
// them:
//
//   "mirel_aggr_linux64.hash"  aggregate road: the list's signature (key
//                              "NEWVANTOR5.pem"), then each engine file's
//                              digest against its line in the list
//   "mirel_linux64.hash"       hash road: the list's signature (key by the
//                              engine's brand), then the digest of the
//                              engine files' digest listing against it
//   neither                    build-file road: the engine versions named
//                              by the build files, each checked against the
//                              program's embedded list of that version
//
// The roads run on the main thread only: they change the process's current
// directory to the staging directory and back again before they return.
#include "CSecurityUtility.h"

#include <QStringList>

class CSecurityUtilityLinux : public CSecurityUtility
{
public:
    CSecurityUtilityLinux() = default;
    ~CSecurityUtilityLinux() override = default;

    int verifyZorbMirelFiles(const QString& stagingDirectory) override;

    // ---- The roads and their steps ---------------------------------------
    int verifyMirelUsingAggrHash(const QString& stagingDirectory);
    int verifyMirelUsingHash(const QString& stagingDirectory);
    // The version texts of the build-file names, in their order: the text
    // between the first "mirel" and the next "mirel" or "_" (case counts).
    // A name without "_" is logged and skipped.
    QStringList determineZorbmirelVersion(const QStringList& buildFiles);
    // Tries the versions in order; 0 at the first that verifies.
    int checkZorbMirelSignature(const QStringList& versions);
    // The working folder's engine files against the embedded list of one
    // version ("mirel<version>.sha512", written there first).
    int performSHA512SUMValidation(const QString& version);
    // The digest that a digest list gives for one file: the first line whose
    // path field is the file name (letter case ignored), up to its first
    // blank; empty when there is none or an argument is empty.
    static QString getChecksum(const QString& listText, const QString& fileName);

private:
    // Writes the embedded key into the staging directory and checks the
    // list's signature with it; false (logged) on any failure.
    bool signedListVerifies(const QString& stagingDirectory, const QString& list, const QString& signature,
                            const QString& key, bool subjectPublicKeyInfo);

    // The staging directory of the build-file road; empty until it runs.
    QString m_workingFolder;
};
