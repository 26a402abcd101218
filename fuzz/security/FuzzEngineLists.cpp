// What the engine-file check reads from outside, on arbitrary bytes: a
// digest list's line for a file (getChecksum), the versions in build-file
// names, and sha512sum's output (the digest field of one file's line, the
// digest of a listing). The first byte picks the reader, the rest is input.
#include "CSecurityUtilityLinux.h"
#include "EngineFileLists.h"
#include "FuzzReaders.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool isDigestLine(const QByteArray& line)
{
    if (line.size() != 131 || !line.endsWith("  -"))
        return false;
    for (int i = 0; i < 128; ++i) {
        const char c = line.at(i);
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

void checkChecksum(const QByteArray& bytes)
{
    const QString input = QString::fromUtf8(bytes);
    // The last line names the file; the rest is the list.
    const int cut = input.lastIndexOf(QLatin1Char('\n'));
    const QString list = cut < 0 ? input : input.left(cut);
    const QString name = cut < 0 ? QStringLiteral("x64/brisel") : input.mid(cut + 1);
    const QString checksum = CSecurityUtilityLinux::getChecksum(list, name);
    if (checksum.isEmpty())
        return;
    if (checksum.contains(QLatin1Char(' ')) || checksum.contains(QLatin1Char('\n')) || name.isEmpty())
        std::abort();
    // It starts a line of the list, followed by the blank that ends it.
    const QString start = checksum + QLatin1Char(' ');
    if (!list.startsWith(start) && !list.contains(QLatin1Char('\n') + start))
        std::abort();
}

void checkVersions(const QByteArray& bytes)
{
    const QString input = QString::fromUtf8(bytes);
    const QStringList names = input.split(QLatin1Char('\n'));
    CSecurityUtilityLinux verifier;
    const QStringList versions = verifier.determineZorbmirelVersion(names);
    int candidates = 0;
    for (const QString& name : names)
        candidates += name.contains(QLatin1Char('_')) ? 1 : 0;
    if (versions.size() > candidates)
        std::abort();
    for (const QString& version : versions) {
        if (version.contains(QLatin1Char('_')) || version.contains(QLatin1String("mirel")))
            std::abort();
    }
}

void checkOutput(const QByteArray& output)
{
    if (!isDigestLine(EngineFileLists::digestOfListing(output)))
        std::abort();
    const QString field = EngineFileLists::digestField(output);
    if (field.contains(QLatin1Char(' ')) || !QString::fromUtf8(output).startsWith(field))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return kavofuzz::runReader("fuzz_security_engine_lists", {checkChecksum, checkVersions, checkOutput}, data, size);
}
