// What the component checks read of rpm's and sha512sum's output, on
// arbitrary bytes: the signature check's lines, the signature field and key
// ID of a package description, the installed names holding a key ID, the
// known keys an installed-key query lacks, the digest check's lines and the
// list of imported keys. The first byte picks the reader; for the readers
// that look for names, the input's first line names them (separated by
// "|"), the rest is the output.
#include "ComponentToolOutput.h"
#include "FuzzReaders.h"
#include "KnownSigningKeys.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

namespace {

using namespace ComponentToolOutput;

// The names of the first line, and the output after it.
void split(const QByteArray& input, QStringList& names, QByteArray& output)
{
    const int cut = input.indexOf('\n');
    names = QString::fromLocal8Bit(cut < 0 ? input : input.left(cut)).split(QLatin1Char('|'));
    output = cut < 0 ? QByteArray() : input.mid(cut + 1);
}

void checkChecksig(const QByteArray& input)
{
    QStringList paths;
    QByteArray output;
    split(input, paths, output);
    const QStringList outputLines = lines(output);
    for (const QString& path : checksigPassed(output, paths)) {
        // A passed path was asked about, has no line break, ends in ".rpm"
        // and has exactly one line about it, which says OK and not NOT OK.
        if (!paths.contains(path) || path.contains(QLatin1Char('\n')) || !path.endsWith(QLatin1String(".rpm")))
            std::abort();
        const QStringList about = outputLines.filter(QRegularExpression(
            QStringLiteral("^") + QRegularExpression::escape(path + QLatin1Char(':'))));
        if (about.size() != 1)
            std::abort();
        const QString rest = about.first().mid(path.size() + 1);
        if (rest.contains(QLatin1String("NOT OK")) || !rest.endsWith(QLatin1String("OK")))
            std::abort();
    }
}

void checkKeyId(const QByteArray& output)
{
    const QString line = signatureLine(output);
    if (!line.isEmpty() && (!line.startsWith(QLatin1String("Signature")) || !lines(output).contains(line)))
        std::abort();
    KeyIdProblem problem = KeyIdProblem::None;
    const QString keyId = keyIdOf(line, problem);
    if (keyId.size() > 8 || keyId.contains(QLatin1Char(' ')) || (problem == KeyIdProblem::None) == keyId.isEmpty())
        std::abort();
    KnownSigningKeys::signatureExpression().match(line);
}

void checkNamesHolding(const QByteArray& input)
{
    QStringList texts;
    QByteArray output;
    split(input, texts, output);
    const QString text = texts.first();
    const QString names = linesHolding(output, text);
    // The joined names are trimmed: a text without white space stays whole.
    static const QRegularExpression space(QStringLiteral("\\s"));
    if (names != names.trimmed() || (!names.isEmpty() && !text.contains(space) && !names.contains(text)))
        std::abort();
}

void checkMissingKeys(const QByteArray& output)
{
    const QStringList missing = missingKnownKeys(output);
    if (missing.size() > KnownSigningKeys::all().size())
        std::abort();
    for (const QString& name : missing) {
        if (!name.endsWith(QLatin1String(".pub")))
            std::abort();
    }
}

void checkDigests(const QByteArray& output)
{
    const DigestCheck check = digestCheck(output);
    const QStringList outputLines = lines(output);
    for (const QString& name : check.passed) {
        if (!check.named.contains(name) || !outputLines.contains(name + QStringLiteral(": OK")))
            std::abort();
    }
}

void checkKeyList(const QByteArray& text)
{
    const QString decoded = QString::fromLatin1(text);
    if (keyListEntries(decoded).join(QLatin1Char(';')) != decoded)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return kavofuzz::runReader("fuzz_security_rpm_output",
                               {checkChecksig, checkKeyId, checkNamesHolding, checkMissingKeys, checkDigests,
                                checkKeyList},
                               data, size);
}
