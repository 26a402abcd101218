/*
 * Writes a miniature bundle tree to disk, signs its engine files and packs it into an ISO image; a
 * separate function builds the matching XML report as text. The constructor lays the engine part,
 * and every later file goes through put, which resolves names against the engine folder that the
 * branded flag picks. The object holds just the root and that flag, so the tree on disk is the
 * real state and each step works on what earlier steps left there. Signing therefore comes after
 * the engine files are final, spoiling after signing, and the image last.
 */
#include "Files.h"
#include "SandboxPaths.h"
#include "StageBundle.h"

#include "BundleDatabase.h"
#include "IsoImage.h"
#include "SignedFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kavotest {

namespace {

// "%1" takes the engine prefix, so "%1_bin_x64" becomes "zorbmirel_bin_x64" in a branded bundle
// and "mirel_bin_x64" otherwise. Names without it are the same in both.
const char* const kEngineFiles[] = {"brisel", "libbrisel64.so", "%1_bin_x64", "%1_service_x64", "%1_drop_table_x64",
                                    "%1_migration_x64"};
const char* const kRemainingFiles[] = {"qapi_cn.qm", "qapi_en.qm", "qapi_ja.qm", "masterdependency.xml",
                                       "platformdependency.xml"};
const char* const kRestFiles[] = {"vantorrest_vesk.so", "vantorrest", "vantorrest.conf", "redfish.conf"};

using kavotest::readAll;

// What sha512sum prints over the files, run in the folder: the listing the
// engine-file check computes again in the staging directory.
QByteArray listing(const QString& folder, const QStringList& files)
{
    return sha512sum(folder, files);
}

} // namespace

StageBundle::StageBundle(const QString& root, bool branded, const QString& fakeEngine)
    : m_root(root), m_branded(branded)
{
    const QString prefix = branded ? QStringLiteral("zorbmirel") : QStringLiteral("mirel");
    const QByteArray engine = readAll(fakeEngine);
    for (const char* pattern : kEngineFiles) {
        const QString name = QString::fromLatin1(pattern).replace(QLatin1String("%1"), prefix);
        // Only this name gets the bytes of the fake engine and can really run; the others hold a
        // line of text, such as "brisel of the engine", though they are marked executable too.
        const bool program = name.endsWith(QLatin1String("_bin_x64"));
        const QByteArray content = program ? engine : name.toUtf8() + " of the engine\n";
        put(QStringLiteral("x64/") + name, content, true);
        // The second copy, beside x64, is not in the signed list, so changing it leaves the
        // signature valid.
        put(name, content, true);
    }
    // The log-gathering script runs the fake host tool in the folder it was
    // started in, wherever the bundle's copy lies; the tool's path is one
    // word for the shell, whatever the checkout's path holds.
    const QString tool = QString(sourceDir() + QStringLiteral("/tests/host/tools/gatherlogs.sh"))
                             .replace(QLatin1Char('\''), QLatin1String("'\\''"));
    // A quote in the path was turned into '\'' above, so /a'b is written as '/a'\''b' and the
    // shell reads it back as one word. With exec the tool takes the shell's place and its exit
    // status is what the caller sees; "$@" hands the arguments on unsplit.
    put(QStringLiteral("gatherlogs.sh"), "#!/bin/bash\nexec '" + tool.toUtf8() + "' \"$@\"\n", true);
    put(branded ? QStringLiteral("zorbmirel740_b1.txt") : QStringLiteral("mirel810_b1.txt"), "build 1\n");
    for (const char* name : kRemainingFiles)
        put(QLatin1String(name), QByteArray(name) + "\n");
    put(QStringLiteral("bp2026.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<bundle>\n  <name>Service Pack 2026.12</name>\n"
        "  <version value=\"2026.12.0\" revision=\"3\"/>\n</bundle>\n");
    put(QStringLiteral("assets/MIRELRegistryEN.json"), "{\"Messages\":{}}\n");
    if (!branded) {
        for (const char* name : kRestFiles)
            put(QStringLiteral("x64/rest/") + QLatin1String(name), QByteArray(name) + "\n");
        put(QStringLiteral("x64/veskdriver/vesk.ko"), "driver\n");
    }
}

QString StageBundle::engineFolder() const
{
    return QDir(m_root).filePath(m_branded ? QStringLiteral("packages") : QStringLiteral("zorb/swpackages"));
}

bool StageBundle::put(const QString& relative, const QByteArray& content, bool executable) const
{
    const QString path = QDir(engineFolder()).filePath(relative);
    if (!writeBytes(path, content))
        return false;
    // The rights come to 0755. A plain file keeps whatever rights writing gave it and counts as
    // done here.
    return !executable
           || QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                              | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

bool StageBundle::addPackage(const QString& fixture, const QString& name)
{
    // The folder name stops at the first point, not at the extension: "tool-1.2.rpm" gives
    // "tool-1_conf", which "tool-1.3.rpm" would share. An empty or unreadable fixture returns
    // false before anything is written.
    const QString target = name.isEmpty() ? fixture : name;
    const QByteArray content = readAll(kavotest::fixture(QStringLiteral("components/") + fixture));
    return !content.isEmpty() && put(target, content) && put(target + QStringLiteral(".compsig"), "signature\n")
           && put(target.section(QLatin1Char('.'), 0, 0) + QStringLiteral("_conf/settings.conf"), "conf\n");
}

bool StageBundle::addSizedPackage(const QString& name, qint64 bytes)
{
    QByteArray content;
    content.reserve(int(bytes));
    // Each 64-byte block is the SHA-512 of the one before, starting from the name, so the same
    // name and size give the same bytes on every run. For 100 bytes two blocks are joined and the
    // 128 cut back to 100. The size has to fit an int.
    QByteArray block = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha512);
    while (content.size() < bytes) {
        content += block;
        block = QCryptographicHash::hash(block, QCryptographicHash::Sha512);
    }
    content.truncate(int(bytes));
    return put(name, content) && put(name + QStringLiteral(".compsig"), "signature\n");
}

bool StageBundle::writeSelfDiscovery(const QStringList& packages)
{
    const QString path = QDir(engineFolder()).filePath(QStringLiteral("db/BaselineDB.pdb"));
    std::vector<BundleComponent> components;
    for (const QString& package : packages)
        components.push_back({package.toStdString(), {":sd:host"}});
    // The old database is deleted first, so a second call replaces the package list instead of
    // adding to it. The db folder is made here because the constructor lays none.
    return QDir().mkpath(QFileInfo(path).path()) && (!QFileInfo::exists(path) || QFile::remove(path))
           && writeBundleDatabase(path, components);
}

QStringList StageBundle::signedEngineFiles() const
{
    // The order counts as well as the names: the listing has one line per file in this order, and
    // the signature covers that text.
    const QString prefix = m_branded ? QStringLiteral("zorbmirel") : QStringLiteral("mirel");
    return {QStringLiteral("gatherlogs.sh"),           QStringLiteral("x64/brisel"),
            QStringLiteral("x64/%1_bin_x64").arg(prefix), QStringLiteral("x64/%1_service_x64").arg(prefix),
            QStringLiteral("x64/%1_drop_table_x64").arg(prefix), QStringLiteral("x64/libbrisel64.so"),
            QStringLiteral("x64/%1_migration_x64").arg(prefix)};
}

bool StageBundle::signEngine(const QString& key)
{
    // The digests are taken from the files as they lie now; a covered file written or removed
    // later no longer matches the signed listing. An empty listing ends the call before any hash
    // file is written.
    const QByteArray files = listing(engineFolder(), signedEngineFiles());
    if (files.isEmpty())
        return false;
    if (m_branded) {
        // The hash road: the digest of the engine files' listing.
        const QByteArray line = sha512sum(QDir::tempPath(), {}, files);
        return put(QStringLiteral("assets/signature/mirel_linux64.hash"), line)
               && put(QStringLiteral("assets/signature/mirel_linux64.compsig"),
                      signedCompSig(privateKey(key.isEmpty() ? QStringLiteral("VANTOR5") : key), line,
                                    signedBlock("hash block")));
    }
    // Here the listing itself is stored and signed, one digest per file, where the branded bundle
    // stores a single digest of the whole listing.
    return put(QStringLiteral("assets/signature/mirel_aggr_linux64.hash"), files)
           && put(QStringLiteral("assets/signature/mirel_aggr_linux64.compsig"),
                  signedCompSig(privateKey(key.isEmpty() ? QStringLiteral("NEWVANTOR5") : key), files,
                                signedBlock("aggregate block")));
}

bool StageBundle::spoilEngine()
{
    QFile program(QDir(engineFolder()).filePath(m_branded ? QStringLiteral("x64/zorbmirel_bin_x64")
                                                          : QStringLiteral("x64/mirel_bin_x64")));
    // One added byte is enough to change the program's digest while the hash file and its
    // signature stay as they were. Done before signEngine, the changed program would simply be
    // signed.
    return program.open(QIODevice::Append) && program.write("\n", 1) == 1;
}

bool StageBundle::remove(const QString& relative)
{
    // False also when the file was not there. Removing "x64/brisel" leaves the copy "brisel" in
    // place.
    return QFile::remove(QDir(engineFolder()).filePath(relative));
}

bool StageBundle::makeIso(const QString& isoPath, QString* error) const
{
    // The qualified name is needed, since a bare makeIso would find this member and not the free
    // function. The image starts at the root, so the engine folder keeps its full path inside it.
    return kavotest::makeIso(m_root, isoPath, error);
}

QByteArray combinedReport(const QStringList& packages, bool signatureFailure)
{
    QByteArray needed;
    for (const QString& package : packages) {
        // "tool-1.2.rpm" is listed under the name "tool-1", and "Kavo-2.rpm" as "Kavo Tools"
        // because case is ignored. Names go into the XML unescaped, so they must not hold
        // characters such as & or <.
        const QByteArray name = package.contains(QLatin1String("kavo"), Qt::CaseInsensitive)
                                    ? QByteArray("Kavo Tools")
                                    : package.section(QLatin1Char('.'), 0, 0).toUtf8();
        needed += "<component><filename>" + package.toUtf8() + "</filename><name>" + name
                  + "</name><version>1.0</version></component>";
    }
    QByteArray report = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<combinedreport><updatetobeappliedreport><system>"
                        "<has_failed_dependencies>"
                        + QByteArray(signatureFailure ? "true" : "false")
                        + "</has_failed_dependencies><needs_install>" + needed
                        + "</needs_install></system></updatetobeappliedreport>";
    // The failed component is an extra one, "spoilt.rpm"; the packages passed in stay listed as
    // needing installation.
    if (signatureFailure)
        report += "<faileddependencyreport><system><component><filename>spoilt.rpm</filename><name>Spoilt</name>"
                  "<version>1</version><failed_dependencies_list><failed_dependency>@SIGNATURE_VALIDATION_FAILED@"
                  "</failed_dependency></failed_dependencies_list></component></system></faileddependencyreport>";
    return report + "</combinedreport>\n";
}

} // namespace kavotest
