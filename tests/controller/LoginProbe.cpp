// The stored-login operations of a REST adapter, run the way the program
// runs them, for the tests that look at the database, the key file and the
// simulator between runs (a second run on the same state is a fresh process):
//
//   test_controller_login_probe save USER   a save of USER for each line of
//                                           standard input, the password
//   test_controller_login_probe read        a read, and one more for each
//                                           line of standard input
//   test_controller_login_probe remove      a removal
//
// Each operation prints one line and flushes it: "result=N", for a read
// followed by " user_sha256=H password_sha256=H" of the in-memory login, so
// that no secret shows on the console. Set up as the program is: the log in
// /var/tmp/kavo, the system's libcrypto, kavo.pdb in 2_4_0_0. It talks to
// the simulator at the host's device names of the sandbox it runs in.
#include "CGlobal.h"
#include "CToviAdapter.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

QByteArray sha256(const QString& text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
}

void report(int result)
{
    std::printf("result=%d\n", result);
    std::fflush(stdout);
}

void read(CToviAdapter& adapter)
{
    const int result = adapter.readVantorCredentials();
    QString userName, password;
    adapter.getVantorCredentials(userName, password);
    std::printf("result=%d user_sha256=%s password_sha256=%s\n", result, sha256(userName).constData(),
                sha256(password).constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::string verb = argc > 1 ? argv[1] : "";
    if (!(verb == "read" || verb == "remove" || (verb == "save" && argc > 2))) {
        std::fprintf(stderr, "usage: %s save USER | read | remove\n", argv[0]);
        return 2;
    }
    CGlobal::setAppSettings(QStringLiteral("kavo"));
    if (CGlobal::setupCryptoLibraryFunctions() != 0 || CGlobal::setDatabase() != 0) {
        std::fprintf(stderr, "no libcrypto or no database\n");
        return 1;
    }
    {
        CToviAdapter adapter(QStringLiteral("/opt/kavo/bin"), false, true);
        std::string line;
        if (verb == "save") {
            const QString userName = QString::fromLocal8Bit(argv[2]);
            while (std::getline(std::cin, line))
                report(adapter.saveVantorCredentials(userName, QString::fromStdString(line)));
        } else if (verb == "read") {
            read(adapter);
            while (std::getline(std::cin, line))
                read(adapter);
        } else {
            report(adapter.removeVantorCredentials());
        }
    }
    CGlobal::cleanUp();
    return 0;
}
