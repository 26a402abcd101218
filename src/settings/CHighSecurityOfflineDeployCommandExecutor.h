#pragma once
// "DEPLOY offlinehighsecurity", offline only: a server whose controller runs
// in a high-security state is updated from media. The install set
// ("installset.json", InstallSet.h) on a virtual floppy that the host sees
// as a USB mount lists the packages in deployment order; they lie on the
// boot media ("/mnt/boot/packages", else "/mnt/boot/zorb/swpackages") and
// are copied into the staging directory, then each selected entry is
// installed by the queued road's installer (CInstall) and followed by the
// wait it asks for.
//
// The operator's offline media are the source of the packages; esxcli checks
// the bundles' signatures. A package name is taken only as a literal base
// name: one with "/", ".." or a wildcard could reach past the package folder
// or widen the copy, and is refused.
//
// All messages are log lines; nothing is written to the controller. Result:
// 0 when every selected entry was deployed, else 1.
#include "CCommandExecutor.h"
#include "InstallSet.h"

class CHighSecurityOfflineDeployCommandExecutor : public CCommandExecutor
{
public:
    CHighSecurityOfflineDeployCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface,
                                              bool offlineEnvironment);
    ~CHighSecurityOfflineDeployCommandExecutor() override;

    // True in the offline environment; otherwise logged and false.
    bool isCommandAllowed() override;
    int execute() override;

    // Appends the selected entries of the install set at `path`; nothing
    // when it cannot be read or parsed.
    void getComponentListFromInstallSet(const QString& path, QList<InstallSetEntry>& entries);
    // Installs the staged package `fileName` with the entry's non-empty
    // parameters, from a private copy (the installer removes what it is
    // given, and an entry may name the file an earlier one used). True when
    // the update-result name is a successful one.
    bool deployComponent(const QString& stagingDirectory, const QString& fileName, const QStringList& parameters);

    // "/mnt/boot/packages" when it exists, else "/mnt/boot/zorb/swpackages".
    static QString packageFolder();
    static QString stagingDirectory();

private:
    // The entries' literal names copied from the package folder into the
    // staging directory, an earlier run's copies replaced first.
    bool stagePackages(const QList<InstallSetEntry>& entries);
    // One entry: refused, missing, or deployed and waited for.
    bool deployEntry(const InstallSetEntry& entry);

    bool m_offlineEnvironment;   // QUELLAN is 1
};
