#pragma once
// Bundle trees as the stage road reads them, laid out at test time around the
// fake engine (tests/host/FakeMirel.cpp), with the engine's hash file signed
// by the private halves of the development keys and the component fixtures
// of tests/fixtures/components, then made into an ISO image by xorriso. For
// the stage and deploy tests and the benchmark.
//
//   branded    packages/                  engine "zorbmirel_*", build file
//                                         "zorbmirel740_b1.txt", hash road
//                                         ("mirel_linux64.hash", VANTOR5),
//                                         packages/db/BaselineDB.pdb on request
//   unbranded  zorb/swpackages/           engine "mirel_*", build file
//                                         "mirel810_b1.txt", aggregate road
//                                         ("mirel_aggr_linux64.hash",
//                                         NEWVANTOR5), x64/rest and
//                                         x64/veskdriver
//
// Both carry "gatherlogs.sh" (a wrapper of the fake host tool), "bp2026.xml"
// (version 2026.12.0, revision 3), the engine's message catalogue and the
// remaining engine files.
#include <QString>
#include <QStringList>

namespace kavotest {

class StageBundle
{
public:
    // Lays the engine part of the bundle below root (made when missing).
    // fakeEngine is the fake engine program's path.
    StageBundle(const QString& root, bool branded, const QString& fakeEngine);

    QString root() const { return m_root; }
    // "packages" or "zorb/swpackages" below the root.
    QString engineFolder() const;
    bool branded() const { return m_branded; }

    // A component fixture copied in as `name` (the fixture's own name when
    // empty), with a ".compsig" file and a "<name before its first
    // point>_conf" folder beside it.
    bool addPackage(const QString& fixture, const QString& name = QString());
    // A package of `bytes` pseudo-random bytes (seeded by its name), with
    // its ".compsig" file.
    bool addSizedPackage(const QString& name, qint64 bytes);
    // "db/BaselineDB.pdb" naming these packages as the host's own (each
    // with a self-discovery key).
    bool writeSelfDiscovery(const QStringList& packages);

    // The engine's hash file and its signature over the engine files as
    // they stand now, with the build's key (or `key`, a name of
    // tests/fixtures/keys-dev).
    bool signEngine(const QString& key = QString());
    // Appends a byte to the engine's program after signing.
    bool spoilEngine();
    // Removes a file of the engine folder (a bundle without it).
    bool remove(const QString& relative);

    // The image of the tree; false with xorriso's complaint in error.
    bool makeIso(const QString& isoPath, QString* error = nullptr) const;

    // The engine files the signed list covers, relative to the engine folder.
    QStringList signedEngineFiles() const;

private:
    bool put(const QString& relative, const QByteArray& content, bool executable = false) const;

    QString m_root;
    bool m_branded;
};

// A combined report of the fake engine's dry run naming these packages as
// needing installation; a name holding "kavo" is the program's own ("Kavo
// Tools"). With signatureFailure one failed dependency names the engine's
// signature-validation failure.
QByteArray combinedReport(const QStringList& packages, bool signatureFailure = false);

} // namespace kavotest
