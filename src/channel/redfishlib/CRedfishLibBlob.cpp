// CRedfishLib's BLOB-store commands: command strings of the form
//   --list --namespace N
//   --delete --key K --namespace N
//   --read --key K --namespace N -f F
//   --write --key K --namespace N -f F
// each run on a channel of its own.
#include "CRedfishLib.h"

#include "BlobStore.h"
#include "BlobWire.h"
#include "CLogger.h"
#include "RetCode.h"
#include "VeskCommand.h"
#include "Vesk.h"

#include <QFile>
#include <QStringList>

namespace {

// Apart from case the text must match exactly, so option order and single blanks matter:
// "--namespace N --list" is not recognised as a listing.
bool containsWords(const QString& command, const char* words)
{
    return command.contains(QLatin1String(words), Qt::CaseInsensitive);
}

} // namespace

// Splits the command at each blank and stores the word after an option as its value: "--read --key
// a-f --namespace n -f /tmp/x" gives key a-f, namespace n and file /tmp/x. A value cannot hold a
// blank, and of a repeated option the last one counts. The result tells whether the operation has
// the parameters it needs.
bool CRedfishLib::getParameters(QString command, QString& blobNamespace, QString& key, QString& file)
{
    blobNamespace.clear();
    key.clear();
    file.clear();
    // Option words are matched whole, and the word after an option is its
    // value and never read as an option itself: a key or namespace that
    // contains "-f" cannot name the output file.
    const QStringList words = command.split(QLatin1Char(' '));
    // The bound leaves out the last word: an option standing there has no value, and its output
    // stays empty.
    for (int i = 0; i + 1 < words.size(); ++i) {
        const QString& word = words[i];
        QString* target = nullptr;
        if (word.compare(QLatin1String("--key"), Qt::CaseInsensitive) == 0)
            target = &key;
        else if (word.compare(QLatin1String("--namespace"), Qt::CaseInsensitive) == 0)
            target = &blobNamespace;
        else if (word.compare(QLatin1String("-f"), Qt::CaseInsensitive) == 0)
            target = &file;
        if (target) {
            *target = words[i + 1];
            ++i;
        }
    }
    // Every operation must have a namespace; a listing needs nothing more, a deletion also a key,
    // and the others a key and a file.
    if (blobNamespace.isEmpty())
        return false;
    if (containsWords(command, "--list --namespace "))
        return true;
    return !key.isEmpty() && (containsWords(command, "--delete --key ") || !file.isEmpty());
}

// Runs one command on a channel that has first answered a ping. The result starts as failure and
// changes only through a helper, so an unusable channel or an unknown command is logged and gives
// RC_FAILURE. Only a listing touches output.
int CRedfishLib::executeBlobOperation(QString command, QByteArray& output)
{
    VeskInitialize(nullptr);
    // The block below ends before VeskTerminate, so the channel's destructor still runs with the
    // library initialised.
    int result = RC_FAILURE;
    {
        // The holder closes the channel it opened when it goes.
        VESK::Channel channel(CHANNEL_PURPOSE_DEFAULT);
        if (!channel.Handle() || channel.LastError() != 0) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Can't create channel for."));
        } else if (VeskPing(channel.Handle()) != 0) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Can't communicate with Vantor."));
        } else if (containsWords(command, "--list --namespace ")) {
            result = executeListingBlobNamespace(channel, command, output);
        } else if (containsWords(command, "--delete --key ")) {
            result = executeDeleteBlobNamespace(channel, command);
        } else if (containsWords(command, "--read --key ")) {
            result = executeReadingFromBlob(channel, command);
        } else if (containsWords(command, "--write --key ")) {
            result = executeWritingToBlob(channel, command);
        } else {
            KAVO_LOG(CLogger::ERROR,
                     QStringLiteral("%1 is not a valid Blob operation, could not perform.").arg(command));
        }
    }
    VeskTerminate();
    return result;
}

// Adds the names to output, each followed by a newline, without clearing what the caller already
// has there. A namespace with no names is a success that adds nothing.
int CRedfishLib::executeListingBlobNamespace(VESK::Channel& channel, QString command, QByteArray& output)
{
    QString ns, key, file;
    if (!getParameters(command, ns, key, file))
        return RC_FAILURE;
    ustl::vector<ustl::string> names;
    const QByteArray nsBytes = ns.toUtf8();
    const uint32_t status = Vantor::BLOB::List(&channel, nsBytes.constData(), names);
    if (status == BLOB_RESULT_OK) {
        for (size_t i = 0; i < names.size(); ++i) {
            output.append(names[i].c_str(), static_cast<int>(names[i].size()));
            output.append('\n');
        }
        return RC_OK;
    }
    if (status == BLOB_RESULT_MISSING_ARGUMENT) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Invalid namespace: %1").arg(ns));
    } else if (status == BLOB_RESULT_TRANSACTION_FAILED) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("TELM error during BLOB operation"));
    } else {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Can't list namespace: %1").arg(ns));
        KAVO_LOG(CLogger::ERROR, QStringLiteral("BLOB Store error code = %1").arg(status));
    }
    return RC_FAILURE;
}

// Needs only namespace and key. The caller sees the same RC_FAILURE for each refused deletion; the
// log tells the causes apart.
int CRedfishLib::executeDeleteBlobNamespace(VESK::Channel& channel, QString command)
{
    QString ns, key, file;
    if (!getParameters(command, ns, key, file))
        return RC_FAILURE;
    const QByteArray nsBytes = ns.toUtf8(), keyBytes = key.toUtf8();
    const uint32_t status = Vantor::BLOB::Delete(&channel, nsBytes.constData(), keyBytes.constData(), nullptr);
    if (status == BLOB_RESULT_OK) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Name %1 deleted from %2").arg(key, ns));
        return RC_OK;
    }
    if (status == BLOB_RESULT_MISSING_ARGUMENT)
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Invalid namespace: %1").arg(ns));
    else if (status == BLOB_RESULT_TRANSACTION_FAILED)
        KAVO_LOG(CLogger::ERROR, QStringLiteral("TELM error during BLOB operation"));
    else
        KAVO_LOG(CLogger::ERROR, QStringLiteral("BLOB Store error code = %1").arg(status));
    return RC_FAILURE;
}

// Fetches the whole BLOB into memory before it opens the target file, so a failed read leaves an
// existing file as it was. After a good read the old content is truncated.
int CRedfishLib::executeReadingFromBlob(VESK::Channel& channel, QString command)
{
    QString ns, key, file;
    if (!getParameters(command, ns, key, file) || file.isEmpty()) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Cannot read from the blob, one of the argument value is empty"));
        return RC_FAILURE;
    }
    ustl::vector<unsigned char> bytes;
    const QByteArray nsBytes = ns.toUtf8(), keyBytes = key.toUtf8();
    const uint32_t status =
        Vantor::BLOB::Read(&channel, nsBytes.constData(), keyBytes.constData(), bytes, nullptr, nullptr);
    if (status != BLOB_RESULT_OK) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("BLOB Read failed for %1, error code = %2").arg(key).arg(status));
        // The channel's last error is read while the channel is still open, and only for the
        // status that speaks of a failed transaction.
        if (status == BLOB_RESULT_TRANSACTION_FAILED)
            logReadRefusal(channel.LastError());
        return RC_FAILURE;
    }
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to write to file"));
        return RC_FAILURE;
    }
    const qint64 size = static_cast<qint64>(bytes.size());
    // An empty BLOB skips the write and leaves an empty file, which counts as success. A short
    // write is a failure.
    if (size > 0 && out.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to write to file"));
        return RC_FAILURE;
    }
    return RC_OK;
}

// Stores a file in two steps, Create and then Write under the same namespace and key; a failed
// Create ends the call before any content is sent.
int CRedfishLib::executeWritingToBlob(VESK::Channel& channel, QString command)
{
    QString ns, key, file;
    if (!getParameters(command, ns, key, file) || file.isEmpty())
        return RC_FAILURE;
    // The file is read whole before anything is created: one that cannot be
    // read must not leave an empty BLOB reported as stored.
    QFile in(file);
    QByteArray value;
    if (in.open(QIODevice::ReadOnly))
        value = in.readAll();
    // readAll returns whatever it got before an error, with no sign of the failure in the bytes,
    // so the error state is checked as well as the open. An empty file passes and is written with
    // size 0.
    if (!in.isOpen() || in.error() != QFileDevice::NoError) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to read %1, nothing is written to the blob").arg(file));
        return RC_FAILURE;
    }
    const QByteArray nsBytes = ns.toUtf8(), keyBytes = key.toUtf8();
    uint32_t status = Vantor::BLOB::Create(&channel, nsBytes.constData(), keyBytes.constData(), nullptr, nullptr);
    if (status != BLOB_RESULT_OK) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("BLOB Create failed for %1, error code = %2").arg(key).arg(status));
        return RC_FAILURE;
    }
    status = Vantor::BLOB::Write(&channel, nsBytes.constData(), keyBytes.constData(), value.constData(),
                                 static_cast<unsigned long>(value.size()), nullptr, nullptr);
    if (status != BLOB_RESULT_OK) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("BLOB Write failed for %1, error code = %2").arg(key).arg(status));
        return RC_FAILURE;
    }
    return RC_OK;
}
