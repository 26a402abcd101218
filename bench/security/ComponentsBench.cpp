// The cost of the component check of a staging folder: verifyComponents
// over 40 RPMs signed by a known key and 20 listed KZEXEs, against the same
// tool runs from one shell script, measured in the same run by alternating
// the two in every iteration. The script runs what the check runs: one
// "sha512sum -c" of the digest list for the KZEXEs, one "rpm -q gpg-pubkey",
// one "rpm --checksig" over all RPMs and, for each RPM, its description
// filtered for the signature and the installed packages filtered for its
// key ID. Counter ratio = check time / script time (target: at most 1.2).
//
// Run from outside, the program runs itself inside a host sandbox (the
// staging folder in /var/tmp/kavo, the list of imported keys in /opt/kavo,
// the sandbox's private RPM database). The real tools are called, not the
// sandbox's logging wrappers; no logger is set up.
#include "BenchAlternate.h"
#include "BenchSandbox.h"
#include "PackageFiles.h"

#include "CGlobal.h"
#include "CSecurityUtilityLinux.h"
#include "KnownSigningKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

const QString kStaging = QStringLiteral("/var/tmp/kavo/stagingdirectory");

// What the check runs, as one script. $1 the staging folder, $2 the key ID
// of the packages' signer.
const char* const kScript = R"(
cd "$1" || exit 1
sha512sum -c fennicUnsignedComponents.sha512 2>&1 | grep -c ': OK$' >/dev/null
rpm -q gpg-pubkey >/dev/null
rpm --checksig "$1"/*.rpm >/dev/null
for package in *.rpm; do
  rpm -qpi --noglob "$package" | grep -i signature >/dev/null
  rpm -qa | grep "$2" >/dev/null
done
)";

bool copyFile(const QString& source, const QString& target)
{
    QFile::remove(target);
    return QFile::copy(source, target);
}

// 40 signed RPMs and 20 KZEXEs that the digest list names.
bool stageBundle()
{
    if (!QDir().mkpath(kStaging))
        return false;
    for (int i = 1; i <= 40; ++i) {
        if (!copyFile(kavotest::component(QStringLiteral("kavo-dev-known1.rpm")),
                      kStaging + QStringLiteral("/pkg-%1.rpm").arg(i, 2, 10, QLatin1Char('0'))))
            return false;
    }
    for (int i = 1; i <= 20; ++i) {
        if (!copyFile(kavotest::component(QStringLiteral("a.kzexe")),
                      kStaging + QStringLiteral("/bench-%1.kzexe").arg(i, 2, 10, QLatin1Char('0'))))
            return false;
    }
    return true;
}

void verify_components_vs_script(benchmark::State& state)
{
    CSecurityUtilityLinux verifier;
    // The first check imports the known keys and writes the digest list;
    // later ones find both in place, as on a host after its first stage.
    if (verifier.verifyComponents(kStaging) != 0) {
        state.SkipWithError("the staged bundle does not verify");
        return;
    }
    const QString keyId = QString::fromLatin1(KnownSigningKeys::all().first().id).toLower();
    kavobench::alternate(
        state,
        [&] {
            return QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromLatin1(kScript),
                                                            QStringLiteral("script"), kStaging, keyId})
                   == 0;
        },
        [&] { return verifier.verifyComponents(kStaging) == 0; });
}

BENCHMARK(verify_components_vs_script)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(15.0);

} // namespace

int main(int argc, char** argv)
{
    if (!kavobench::inSandbox())
        return kavobench::runSelfInSandbox(argc, argv);
    QCoreApplication app(argc, argv);
    // The real tools on both sides, not the sandbox's logging wrappers.
    qputenv("PATH", "/usr/bin:/bin:/usr/sbin:/sbin");
    if (!CGlobal::setTempDir(QString()) || !stageBundle()) {
        std::fprintf(stderr, "no temp folder or staging folder\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
