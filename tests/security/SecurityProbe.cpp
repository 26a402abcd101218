// Runs one check of the verifier the way the program does (logger set up,
// cryptographic library bound) and prints its result and the current
// directory after it:
//   security_probe engine DIR       the engine files in the staging directory DIR
//   security_probe components DIR   the KZEXE and RPM packages in DIR
//   security_probe component FILE   one RPM package (the program's own update)
//   security_probe knownkey FILE    whether FILE names a known signing key
//   security_probe importknown      the known keys into the RPM database
// Output:
//   result=<0|1>
//   cwd=<the current directory after the check>
// The log goes to /var/tmp/kavo/probe_*.log. Exit status 2 for a command line
// it does not know, 3 when no cryptographic library could be bound.
#include "CGlobal.h"
#include "CSecurityUtilityLinux.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <functional>
#include <map>

namespace {

using Check = std::function<int(CSecurityUtilityLinux&, const QString&)>;

// The words, with the number of arguments each takes.
const std::map<QString, std::pair<int, Check>>& checks()
{
    static const std::map<QString, std::pair<int, Check>> table = {
        {"engine", {1, [](CSecurityUtilityLinux& v, const QString& a) { return v.verifyZorbMirelFiles(a); }}},
        {"components", {1, [](CSecurityUtilityLinux& v, const QString& a) { return v.verifyComponents(a); }}},
        {"component", {1, [](CSecurityUtilityLinux& v, const QString& a) { return v.verifyComponent(a); }}},
        {"knownkey", {1, [](CSecurityUtilityLinux& v, const QString& a) { return v.checkComponentForKnownKey(a); }}},
        {"importknown", {0, [](CSecurityUtilityLinux& v, const QString&) { return v.importKnownComponentKeys(); }}},
    };
    return table;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    const auto check = args.isEmpty() ? checks().end() : checks().find(args.first());
    if (check == checks().end() || args.size() != 1 + check->second.first) {
        QTextStream(stderr) << "usage: security_probe engine DIR | components DIR | component FILE | "
                               "knownkey FILE | importknown\n";
        return 2;
    }
    CGlobal::setAppSettings(QStringLiteral("probe"));
    if (CGlobal::setupCryptoLibraryFunctions() != 0) {
        CGlobal::cleanUp();
        return 3;
    }
    CSecurityUtilityLinux verifier;
    const int result = check->second.second(verifier, args.value(1));
    out << "result=" << result << "\n"
        << "cwd=" << QDir::currentPath() << "\n";
    out.flush();
    CGlobal::cleanUp();
    return 0;
}
