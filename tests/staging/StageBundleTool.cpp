// stage_bundle_tool ISO branded|unbranded [PACKAGE...]: writes the image of a
// bundle around the fake engine, its engine signed with the development
// keys, holding the named component fixtures (tests/fixtures/components); a
// branded bundle's database names them all for this host. For the demo.
#include "StageBundle.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() < 2 || (arguments[1] != QLatin1String("branded") && arguments[1] != QLatin1String("unbranded"))) {
        std::fprintf(stderr, "usage: stage_bundle_tool ISO branded|unbranded [PACKAGE...]\n");
        return 2;
    }
    QTemporaryDir folder;
    kavotest::StageBundle bundle(folder.filePath(QStringLiteral("tree")), arguments[1] == QLatin1String("branded"),
                                 FAKE_MIREL);
    const QStringList packages = arguments.mid(2);
    for (const QString& package : packages) {
        if (!bundle.addPackage(package)) {
            std::fprintf(stderr, "stage_bundle_tool: no component fixture %s\n", qPrintable(package));
            return 1;
        }
    }
    QString error;
    if ((bundle.branded() && !bundle.writeSelfDiscovery(packages)) || !bundle.signEngine()
        || !bundle.makeIso(arguments[0], &error)) {
        std::fprintf(stderr, "stage_bundle_tool: the bundle was not made %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
