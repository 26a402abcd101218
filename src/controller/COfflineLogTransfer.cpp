/*
 * Gathers the logs into one archive, cuts it into pieces and sends the count and then the pieces
 * through the adapter's gateway. gatherOfflineLogs leads: it stores the count and hands over to
 * writeGatherlogsToBlob, which sends a small archive directly and leaves a larger one to
 * writeChunks. Failures travel back as result codes, and writeChunks leaves the withdrawal of the
 * count to its caller. The key listing is taken once, before the first write, and serves every
 * deletion.
 */
#include "COfflineLogTransfer.h"

#include "CGlobal.h"
#include "CHIntent.h"
#include "CLogger.h"
#include "CToviAdapter.h"
#include "EngineLogs.h"
#include "GlobalConstants.h"
#include "PrivateTempFile.h"
#include "RetCode.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

namespace {

const QString kCountKey = QStringLiteral("FWU_ZORBMIRELDETAILLOG_NCHUNKS");
const QString kChunkKey = QStringLiteral("FWU_ZORBMIRELDETAILLOG_CHUNK");
const QString kCountFileStem = QStringLiteral("chunknumber");
const QString kChunkFileStem = QStringLiteral("chunk");

// The results of gatherOfflineLogs beside 0 and 1.
constexpr int kEmptyArchive = 60;
constexpr int kNoCountFile = 61;
constexpr int kChunkNotStored = 62;

// A path a BLOB command can carry: its words are split at blanks, so a blank
// would change the file "-f" names.
bool commandSafe(const QString& path)
{
    // isSpace covers tabs, line ends and Unicode blanks as well as the plain space; the control
    // category adds characters such as NUL.
    for (const QChar c : path)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    // An empty path gets through the loop untouched, but would leave "-f" without a file name.
    return !path.isEmpty();
}

} // namespace

// Only a reference is kept, so the adapter must outlive this object.
COfflineLogTransfer::COfflineLogTransfer(CToviAdapter& adapter) : m_adapter(adapter) {}

int COfflineLogTransfer::blobCommand(const QString& command, QByteArray& response)
{
    // The command line travels in the URI argument, which the adapter exempts from its link check
    // for this operation; the payload stays empty.
    return m_adapter.performTovicalls(REST_ZORBSKERRY, command, response, CHIntent());
}

int COfflineLogTransfer::blobCommand(const QString& command)
{
    QByteArray response;
    return blobCommand(command, response);
}

int COfflineLogTransfer::writeKey(const QString& key, const QString& path)
{
    if (!commandSafe(path)) {
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("The path %1 holds a blank or a control character and cannot be written to the blob")
                     .arg(path));
        return RC_FAILURE;
    }
    // One arg call fills in both values at once, so a "%1" or "%2" inside the path is not taken
    // for a placeholder.
    return blobCommand(QStringLiteral("--write --key %1 --namespace tmp -f %2").arg(key, path));
}

void COfflineLogTransfer::deleteListed(const QString& key, const QStringList& existingKeys)
{
    // Whole entries are compared, so a listed key ending in "CHUNK10" does not match "CHUNK1". A
    // key that is not listed costs no gateway call.
    if (!existingKeys.contains(key, Qt::CaseInsensitive))
        return;
    // The result is only logged; the write that follows decides whether the transfer goes on.
    const int result = blobCommand(QStringLiteral("--delete --key %1 --namespace tmp").arg(key));
    KAVO_LOG(CLogger::INFO, QStringLiteral("Deleted %1, return code=%2").arg(key).arg(result));
}

int COfflineLogTransfer::gatherOfflineLogs(QString stagingDirectory, QString prefix)
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("Started Generation of Gatherlogs for Offline : gatherOfflineLogs()\n"));
    const bool debranded = EngineLogs::isMirelDebranded(stagingDirectory);
    QString archivePath;
    if (!EngineLogs::gatherLogs(prefix, false, false, stagingDirectory, archivePath, true, debranded)) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to gatherlogs"));
        return RC_FAILURE;
    }
    // QFileInfo::size gives 0 for a file that does not exist too, so a missing archive takes the
    // same road as an empty one.
    const qint64 size = QFileInfo(archivePath).size();
    if (size == 0) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("The gatherlogs were not correctly zipped. There will not be any "
                                                "logs in the blob."));
        CGlobal::deleteFile(archivePath);
        return kEmptyArchive;
    }
    // The division rounds down and one is added for the rest: 40,000 bytes give 2 + 1 = 3 chunks
    // of 15,280, 15,280 and 9,440 bytes. An exact multiple such as 30,560 also gives 3, the last
    // one empty.
    const int chunkCount = int(size / kChunkSize + 1);
    KAVO_LOG(CLogger::INFO, QStringLiteral("The Number of chunks to be written is %1").arg(chunkCount));
    PrivateTempFile countFile(kCountFileStem);
    const QByteArray countText = QByteArray::number(chunkCount);
    if (!countFile.isOpen() || !countFile.replaceContent(countText.constData(), countText.size())) {
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("Unable to create %1 file. There will not be any logs in the blob.")
                     .arg(countFile.path()));
        // No command has been sent yet, so there is no count to withdraw.
        return kNoCountFile;
    }
    QStringList keys;
    QByteArray listing;
    // A failed listing does not stop the transfer: `keys` stays empty, no deletion is sent, and
    // the writes are tried regardless.
    if (blobCommand(QStringLiteral("--list --namespace tmp"), listing) == RC_OK)
        keys = QString::fromUtf8(listing).split(QLatin1Char('\n'));
    deleteListed(kCountKey, keys);
    if (writeKey(kCountKey, countFile.path()) != RC_OK) {
        // The deletion above may have been refused as well, so the count of an earlier transfer
        // may still stand; "0" is to replace it.
        revertBlobWrite();
        return RC_FAILURE;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Written the number of chunks %1 to %2").arg(chunkCount).arg(kCountKey));
    if (writeGatherlogsToBlob(chunkCount, stagingDirectory, archivePath, keys) == RC_OK) {
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("The Logs have been correctly written onto the blob. Gatherlogs successful."));
        return RC_OK;
    }
    KAVO_LOG(CLogger::ERROR,
             QStringLiteral("Writing of gatherlogs to Blob failed. Gatherlogs will not have correct details."));
    // The count was withdrawn inside writeGatherlogsToBlob, so it is not reverted again here.
    return kChunkNotStored;
}

int COfflineLogTransfer::writeGatherlogsToBlob(int chunkCount, QString, QString archivePath,
                                               QStringList& existingKeys)
{
    if (chunkCount <= 0) {
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("Number of chunks is Zero. Gatherlogs will not be written onto the blob"));
        return RC_FAILURE;
    }
    // For a count made by gatherOfflineLogs this means an archive of 1 to 15,279 bytes, which
    // needs no cutting and no temporary file.
    if (chunkCount == 1) {
        // The archive itself is the one chunk.
        if (writeKey(kChunkKey + QLatin1Char('0'), archivePath) == RC_OK)
            return RC_OK;
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("The write operation has failed. Reverting changes, Gatherlogs operation failed"));
        revertBlobWrite();
        return RC_FAILURE;
    }
    if (writeChunks(chunkCount, archivePath, existingKeys) == RC_OK)
        return RC_OK;
    // Every failure of writeChunks ends here, which keeps the withdrawal in one place. Chunks
    // already stored are not deleted; the count "0" tells a reader that none of them belong to a
    // finished transfer.
    revertBlobWrite();
    return RC_FAILURE;
}

int COfflineLogTransfer::writeChunks(int chunkCount, const QString& archivePath, const QStringList& existingKeys)
{
    QFile archive(archivePath);
    // One temporary file serves all chunks: each round replaces its content, and the same path is
    // named in every write command.
    PrivateTempFile chunkFile(kChunkFileStem);
    if (!archive.open(QIODevice::ReadOnly) || !chunkFile.isOpen()) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to open %1 or to create %2. Reverting changes, Gatherlogs "
                                                "operation failed")
                                     .arg(archivePath, chunkFile.path()));
        return RC_FAILURE;
    }
    std::vector<char> buffer(kChunkSize);
    for (int i = 0; i < chunkCount; ++i) {
        // Seeking to i x 15280 in each round ties a chunk to its number rather than to where the
        // previous read stopped. A failed seek is treated like a failed read, -1.
        const qint64 read = archive.seek(qint64(i) * kChunkSize) ? archive.read(buffer.data(), kChunkSize) : -1;
        if (read > 0)
            KAVO_LOG(CLogger::INFO, QStringLiteral("Read %1 bytes from original file").arg(read));
        else
            KAVO_LOG(CLogger::INFO, QStringLiteral("Reading from original file failed"));
        // Every chunk but the last is whole: a shorter one would leave a hole
        // in what the count announces.
        const bool whole = i == chunkCount - 1 ? read >= 0 : read == kChunkSize;
        // A last chunk of 0 bytes counts as whole: with 30,560 bytes, chunk 2 starts at the very
        // end and is stored empty. `whole` is tested first, so a negative length never reaches
        // replaceContent.
        if (!whole || !chunkFile.replaceContent(buffer.data(), read)) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("The chunk numbered %1 could not be read from %2 or written to "
                                                    "%3. Reverting changes, Gatherlogs operation failed")
                                         .arg(i)
                                         .arg(archivePath, chunkFile.path()));
            return RC_FAILURE;
        }
        const QString key = kChunkKey + QString::number(i);
        // Each key is deleted only when its own replacement is ready in the chunk file, so a
        // failed read leaves the old entry alone.
        deleteListed(key, existingKeys);
        if (writeKey(key, chunkFile.path()) != RC_OK) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("The write operation numbered %1 has failed. Reverting changes, "
                                                    "Gatherlogs operation failed")
                                         .arg(i));
            return RC_FAILURE;
        }
        KAVO_LOG(CLogger::INFO, QStringLiteral("The Write operation numbered %1 is successful to blob").arg(i));
    }
    return RC_OK;
}

void COfflineLogTransfer::revertBlobWrite()
{
    // The count file of gatherOfflineLogs is local to that method, and this one can be called by
    // itself, so it makes its own.
    PrivateTempFile countFile(kCountFileStem);
    if (!countFile.isOpen() || !countFile.replaceContent("0", 1))
        return;
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("The absolute file path for the chunk size file is %1").arg(countFile.path()));
    // The outcome is only logged: the callers are already on a failure road and return their own
    // code whether or not the "0" was stored.
    if (writeKey(kCountKey, countFile.path()) != RC_OK)
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("Blob Write Error : Unable to revert changes back. Blob has stale/incorrect data"));
    else
        KAVO_LOG(CLogger::INFO, QStringLiteral("Successfully reverted the content from Blob data."));
}
