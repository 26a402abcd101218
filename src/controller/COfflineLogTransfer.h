#pragma once
// The offline log transfer: the deployment engine's and the program's logs,
// gathered into one archive by the engine's script, stored in the
// controller's BLOB store, namespace "tmp", so that they can be collected
// from the controller later:
//
//   "FWU_ZORBMIRELDETAILLOG_NCHUNKS"   the number of chunks n, decimal text
//                                      without a line end; "0" after a failure
//   "FWU_ZORBMIRELDETAILLOG_CHUNK<i>"  bytes i x 15280 to i x 15280 + 15279 of
//                                      the archive, i from 0 to n - 1; the last
//                                      holds the rest and may be empty
//
// with n = size / 15280 + 1. The count is stored before any chunk, so that a
// reader that finds a count finds its chunks once the transfer is over, and
// "0" after a failed one: any failure after the count was stored (a BLOB
// write refused, the archive not opened, a chunk file not written, a short
// read of a chunk before the last) withdraws it. A new transfer deletes the
// count and each chunk key it rewrites before writing it (a single chunk,
// written straight from the archive, excepted); chunks of an earlier, longer
// transfer beyond the new count stay.
//
// The count and each chunk pass through files of unique names in the
// program's private temporary folder, removed on every road out; no path
// holding a blank or a control character is named in a BLOB command (its
// words are split at blanks). Every BLOB command is one call of the REST
// adapter's gateway ("zorbskerry"), which makes three attempts.
//
// Results of gatherOfflineLogs: 0 stored; 1 the logs could not be gathered,
// or the count was not stored (withdrawn); 60 an empty archive (deleted, no
// command sent); 61 no count file could be made; 62 a chunk was not stored
// (count withdrawn).
#include <QByteArray>
#include <QString>
#include <QStringList>

class CToviAdapter;

class COfflineLogTransfer
{
public:
    // The adapter is not owned.
    explicit COfflineLogTransfer(CToviAdapter& adapter);

    // Gathers the logs with the engine's script (the program's copy; the
    // staging directory tells which engine build is staged), then stores the
    // count and the chunks. The archive stays where the script left it,
    // renamed "<prefix>_<name>", unless it is empty.
    int gatherOfflineLogs(QString stagingDirectory, QString prefix);
    // Stores the chunks: 0, or 1 after withdrawing the count. existingKeys
    // is the caller's listing of the namespace "tmp". The staging directory
    // no longer holds the chunk file.
    int writeGatherlogsToBlob(int chunkCount, QString stagingDirectory, QString archivePath,
                              QStringList& existingKeys);
    // Stores the count "0".
    void revertBlobWrite();

    static constexpr int kChunkSize = 15280;

private:
    // One BLOB command through the gateway: its result.
    int blobCommand(const QString& command, QByteArray& response);
    int blobCommand(const QString& command);
    // "--write" of the file's content under the key; 1, with nothing sent,
    // for a path a command could not carry.
    int writeKey(const QString& key, const QString& path);
    // Deletes the key when the listing holds it (letter case ignored).
    void deleteListed(const QString& key, const QStringList& existingKeys);
    // The chunks of an archive of two or more: 0, or 1 (not yet withdrawn).
    int writeChunks(int chunkCount, const QString& archivePath, const QStringList& existingKeys);

    CToviAdapter& m_adapter;   // not owned
};
