// Generates both keys of a key holder whose keys were imported before, the
// way the program does, and prints what became of them:
//   master=<generateKey result> <changed|unchanged>
//   session=<generateKey result> <changed|unchanged>
#include "CCryptoInterfaceLinux.h"
#include "CGlobal.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CGlobal::setAppSettings(QStringLiteral("probe"));
    QTextStream out(stdout);
    CCryptoInterfaceLinux holder;
    const struct {
        const char* name;
        CCryptoInterface::cryptokeytypes type;
        QString before;
    } keys[] = {{"master", CCryptoInterface::MASTER_KEY, QString(64, '1')},
                {"session", CCryptoInterface::SESSION_KEY, QString(64, '2')}};
    for (const auto& key : keys) {
        holder.importKey(key.type, key.before, false);
        const int result = holder.generateKey(key.type);
        QString after;
        holder.exportKey(key.type, after, false);
        out << key.name << "=" << result << " " << (after == key.before ? "unchanged" : "changed") << "\n";
    }
    out.flush();
    CGlobal::cleanUp();
    return 0;
}
