// Runs one check of the verifier the way the program does (logger set up,
// cryptographic library bound) and prints its result and the current
// directory after it:
//   security_probe engine DIR   the engine files in the staging directory DIR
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

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    if (args.size() != 2 || args.first() != QLatin1String("engine")) {
        QTextStream(stderr) << "usage: security_probe engine DIR\n";
        return 2;
    }
    CGlobal::setAppSettings(QStringLiteral("probe"));
    if (CGlobal::setupCryptoLibraryFunctions() != 0) {
        CGlobal::cleanUp();
        return 3;
    }
    CSecurityUtilityLinux verifier;
    const int result = verifier.verifyZorbMirelFiles(args.at(1));
    out << "result=" << result << "\n"
        << "cwd=" << QDir::currentPath() << "\n";
    out.flush();
    CGlobal::cleanUp();
    return 0;
}
