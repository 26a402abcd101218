#pragma once
// The component fixtures (tests/fixtures/components: RPMs signed by each
// development package-signing key, by a stranger and by nobody, KZEXEs and a
// zip) and the private RPM database of a sandbox state, worked on from
// outside the sandbox with the real rpm.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kavotest {

// A component fixture, as a path.
QString component(const QString& name);
// A GPG key of tests/fixtures/keys-dev/gpg ("STRANGER.pub"), as a path.
QString gpgKey(const QString& name);
// The development package-signing keys' public halves in the trust folder,
// in the order of the known-key table.
QStringList knownKeyFiles();

// Runs /usr/bin/rpm on the database that sandboxes on this state use
// ($HOME/.rpmdb with HOME the state's root folder); its standard output.
QByteArray rpmInState(const QString& stateDir, const QStringList& arguments);

// RPM's name for the key in the file once imported ("gpg-pubkey-<id>-<stamp>"),
// found by importing it into a database of its own; empty when rpm cannot.
QString installedNameOf(const QString& keyFile);

// The bytes of the file with one byte inverted at `offset` from its end.
QByteArray tampered(const QString& path, int offset = 100);

} // namespace kavotest
