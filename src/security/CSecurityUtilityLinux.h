#pragma once
// The verifier of this host.
//
// Its engine-file check takes one of three roads, chosen by what the staging
// directory holds, with no fall-back between them:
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
// Its component check of a staging directory runs in three steps:
//
//   KZEXE packages ---- digest list ----------------------------> fail: 1
//        | all listed with their digests
//        v
//   known keys imported (the outcome is logged; the check goes on)
//        |
//   RPM packages ------ rpm --checksig, then the signer ---------> verified
//        | any left: bad or no signature, unknown signer
//        v
//   the ones left ----- digest list -----------------------------> 0 or 1
//
// A signer is accepted only when the list of imported keys
// ("/opt/kavo/.GPGimportkeys") names RPM's installed key of that key ID; the
// key operations keep the RPM database and that list up to date.
//
// Tools run as child processes with argument lists, their output read
// through pipes; no shell line and no output file stands between a file name
// and the tool. The checks run on the main thread only: they change the
// process's current directory (see each operation).
#include "CSecurityUtility.h"

#include <QStringList>

class CSecurityUtilityLinux : public CSecurityUtility
{
public:
    CSecurityUtilityLinux() = default;
    ~CSecurityUtilityLinux() override = default;

    int verifyComponents(const QString& stagingDirectory) override;
    int verifyComponent(const QString& packagePath) override;
    int verifyZorbMirelFiles(const QString& stagingDirectory) override;
    int importKnownComponentKeys() override;
    int checkComponentForKnownKey(const QString& packagePath) override;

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

    // ---- The component check's steps ------------------------------------
    // The names (files of the working folder) against "sha512sum -c" of the
    // embedded digest list there: a name passes only on a line that reads
    // exactly "<name>: OK". 0 when every name passed. The current directory
    // is the working folder meanwhile and restored afterwards.
    int verifyUnsignedComponents(const QStringList& names);
    // The RPM packages of the working folder: signature and signer, those
    // that fail either by digest. Imports the known keys first.
    int verifySignedRPMComponents();
    // 0 when the package (a file name in the working folder, or a path) was
    // signed by a key that the list of imported keys names.
    int checkSigner(const QString& package);

    // ---- The list of imported keys and the key import ---------------------
    // The entries of "/opt/kavo/.GPGimportkeys", with the names of the known
    // keys that it lacked appended to the list and to the file; an empty list
    // when the file cannot be read.
    QStringList readGPGKeyFile();
    // Appends the name and ";" to the list file, made (0644) when missing;
    // false when it cannot be opened for appending (a link or a folder at its
    // name, an unwritable folder).
    bool writeToGPGKeyFile(const QString& name);
    // performImportKeysOperation with the folder as the current directory,
    // then back to the previous one.
    int importPublicKeys(const QString& folder, bool);
    // Unpacks the folder's "*.gz" archives there, then imports its "*.pub"
    // key files that the list does not name yet, adding each imported key to
    // the list. 0 when at least one key was imported or none was new.
    int performImportKeysOperation(const QString& folder);

private:
    // Writes the embedded key into the staging directory and checks the
    // list's signature with it; false (logged) on any failure.
    bool signedListVerifies(const QString& stagingDirectory, const QString& list, const QString& signature,
                            const QString& key, bool subjectPublicKeyInfo);

    // The staging directory that the build-file road and the component check
    // work in; empty until one of them runs, overwritten by each.
    QString m_workingFolder;
};
