// A second process with a REST adapter of its own, for the call-lock tests:
// it builds its adapter, prints "ready", then for each line "WORD URI" on
// standard input makes that call and prints "result N". It talks to the
// simulator at the host's device names of the sandbox it runs in.
#include "CHIntent.h"
#include "CToviAdapter.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CToviAdapter adapter(QStringLiteral("/opt/kavo/bin"), false, true);
    std::cout << "ready" << std::endl;
    std::string operation, uri;
    while (std::cin >> operation >> uri) {
        QByteArray response;
        const int result = adapter.performTovicalls(QString::fromStdString(operation), QString::fromStdString(uri),
                                                    response, CHIntent());
        std::cout << "result " << result << std::endl;
    }
    return 0;
}
