// The REST adapter's use of the controller's virtual media (finding the
// resource of a media type, inserting, ejecting and asking for an image) and
// of its component repository.
//
// The lookup walks managers collection -> each manager -> its "VirtualMedia"
// collection -> each member, until a member's "MediaTypes" offers the type.
// What it finds is kept per type for the adapter's life: a DVD and a floppy
// are different drives, and asking for one must never answer the other.
//
// What a drive holds is read afresh before every insert and eject: an image
// that someone else put there (through a remote console, or by its URI) is
// theirs. Inserting over it, or ejecting it, would take it away without a
// word, so the drive counts as busy and is left as it is.
#include "CToviAdapter.h"

#include "CLogger.h"
#include "GlobalConstants.h"
#include "RetCode.h"
#include "ToviBody.h"
#include "ToviLinks.h"

namespace {

const char* const kConnectionLimitText = "Maximum number of connections are already established";
const char* const kDvd = "DVD";

// The image a drive holds: its "Image" while "Inserted" is true. A drive
// that shows "Inserted" without an image holds nothing anyone would lose.
QString heldImageOf(const CHIntent& drive)
{
    bool ok = false;
    const bool inserted = drive.gb(MEDIA_INSERTED, ok) && ok;
    return inserted ? ToviBody::textMember(drive, QStringLiteral("Image")) : QString();
}

} // namespace

int CToviAdapter::getVirtualMediaPath(QString& path, QString mediaType)
{
    return getVirtualMediaPathRedfish(path, mediaType);
}

int CToviAdapter::getVirtualMediaPathRedfish(QString& path, QString mediaType)
{
    const QString key = mediaType.toLower();
    const auto known = m_virtualMediaPaths.constFind(key);
    if (known != m_virtualMediaPaths.constEnd()) {
        path = *known;
        return RC_OK;
    }
    HSharedPtr managers;
    int lastResult = funcToviGet(uriOf(ToviUri::ManagersCollection), managers);
    if (lastResult != RC_OK)
        return lastResult;
    for (const QString& manager : ToviLinks::memberLinks(*managers, MEMBERS_TAG, ODATA_ID)) {
        if (findMediaOfManager(manager, mediaType, lastResult)) {
            path = m_virtualMediaPaths.value(key);
            return RC_OK;
        }
    }
    if (lastResult != RC_OK)
        return lastResult;
    // Every request worked and still no drive of the type: that is no
    // success, or the caller would send its request to an empty path.
    m_mediaRefusal = QStringLiteral("No manager of the controller offers virtual media of the type %1")
                         .arg(ToviLinks::loggable(mediaType));
    KAVO_LOG(CLogger::ERROR, m_mediaRefusal);
    return RC_FAILURE;
}

bool CToviAdapter::findMediaOfManager(const QString& managerLink, const QString& mediaType, int& lastResult)
{
    HSharedPtr manager;
    lastResult = funcToviGet(managerLink, manager);
    if (lastResult != RC_OK)
        return false;
    const QString collectionLink = ToviLinks::childLink(*manager, VIRTUAL_MEDIA);
    if (collectionLink.isEmpty())
        return false;
    HSharedPtr collection;
    lastResult = funcToviGet(collectionLink, collection);
    if (lastResult != RC_OK)
        return false;
    for (const QString& member : ToviLinks::memberLinks(*collection, MEMBERS_TAG, ODATA_ID)) {
        HSharedPtr media;
        lastResult = funcToviGet(member, media);
        if (lastResult == RC_OK && ToviLinks::offersMediaType(*media, mediaType)) {
            m_virtualMediaPaths.insert(mediaType.toLower(), member);
            return true;
        }
    }
    return false;
}

bool CToviAdapter::isMediaMounted(QString mediaType)
{
    QString path;
    const int result = getVirtualMediaPath(path, mediaType);
    KAVO_LOG(CLogger::INFO, QStringLiteral("Virtual Media path:%1").arg(ToviLinks::loggable(path)));
    if (result != RC_OK) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Unable to get Virtual Media path"));
        return false;
    }
    HSharedPtr media;
    if (readDrive(path, media) != RC_OK)
        return false;
    bool ok = false;
    const bool inserted = media->gb(MEDIA_INSERTED, ok) && ok;
    KAVO_LOG(CLogger::INFO, QStringLiteral("Vantor Virtual media is mounted :%1")
                                .arg(inserted ? QStringLiteral("YES") : QStringLiteral("NO")));
    return inserted;
}

int CToviAdapter::lookUpDrive(const QString& mediaType, QString& path)
{
    const int lookup = getVirtualMediaPath(path, mediaType);
    KAVO_LOG(CLogger::INFO, QStringLiteral("Virtual Media path:%1").arg(ToviLinks::loggable(path)));
    if (lookup != RC_OK)
        KAVO_LOG(CLogger::INFO, QStringLiteral("Not able to retreive the virtual media path"));
    return lookup;
}

int CToviAdapter::readDrive(const QString& path, HSharedPtr& drive)
{
    const int read = funcToviGet(path, drive);
    if (read != RC_OK)
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("GET REST call error code = %1 for %2").arg(read).arg(ToviLinks::loggable(path)));
    return read;
}

bool CToviAdapter::refuseDriveInUse(const QString& path, const QString& heldImage, const QString& ownImage,
                                    const char* outcome)
{
    if (heldImage.isEmpty() || heldImage == ownImage)
        return false;
    m_mediaRefusal = QStringLiteral("Virtual media %1 is in use: it holds the image %2; %3")
                         .arg(ToviLinks::loggable(path), ToviLinks::loggable(heldImage), QLatin1String(outcome));
    KAVO_LOG(CLogger::ERROR, m_mediaRefusal);
    return true;
}

int CToviAdapter::disMountISO(QString mediaType, QString imageUrl)
{
    m_mediaRefusal.clear();
    QString path;
    if (lookUpDrive(mediaType, path) != RC_OK)
        return RC_FAILURE;
    HSharedPtr drive;
    const int read = readDrive(path, drive);
    if (read != RC_OK)
        return read;
    const QString held = heldImageOf(*drive);
    if (held.isEmpty()) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Virtual media %1 holds no image: nothing to eject")
                                    .arg(ToviLinks::loggable(path)));
        return RC_OK;
    }
    if (refuseDriveInUse(path, held, imageUrl, "it is not ejected"))
        return RC_VIRTUAL_MEDIA_IN_USE;
    // The object store keeps a JSON null as the text "null" and writes it
    // back as null: the controller receives "Image": null.
    const HSharedPtr eject = CHIntent::toHIntentFromJson(QStringLiteral("{\"Image\": null}"));
    if (!eject) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("json hintent is null"));
        return RC_FAILURE;
    }
    QByteArray response;
    const int result = performTovicalls(REST_PATCH, path, response, *eject);
    KAVO_LOG(CLogger::INFO, QStringLiteral("ret:%1").arg(result));
    return result;
}

int CToviAdapter::mountISOViaVantor(QString imageUrl, QString mediaType)
{
    m_mediaRefusal.clear();
    // The controller fetches the image by this URL: the rule of every link
    // the adapter sends holds for it too.
    if (!ToviLinks::checkSendable(imageUrl))
        return RC_FAILURE;
    QString path;
    const int lookup = lookUpDrive(mediaType, path);
    if (lookup != RC_OK)
        return lookup == RC_HTTP_400 ? RC_NO_VIRTUAL_MEDIA_PATH : RC_FAILURE;
    HSharedPtr drive;
    const int read = readDrive(path, drive);
    if (read != RC_OK)
        return read;
    if (refuseDriveInUse(path, heldImageOf(*drive), imageUrl, "nothing is inserted"))
        return RC_VIRTUAL_MEDIA_IN_USE;
    CHIntent insert;
    insert.amm(QStringLiteral("Image"), imageUrl);
    if (mediaType.compare(QLatin1String(kDvd), Qt::CaseInsensitive) == 0) {
        HSharedPtr reset(new CHIntent);
        reset->amm(QStringLiteral("BootOnNextServerReset"), false);
        HSharedPtr oem(new CHIntent);
        oem->amm(uriOf(ToviUri::OemKey), reset, false);
        insert.amm(OEM_TAG, oem, false);
    }
    QByteArray response;
    const int result = performTovicalls(REST_PATCH, path, response, insert);
    if (result == RC_HTTP_400
        && QString::fromUtf8(response.constData()).contains(QLatin1String(kConnectionLimitText), Qt::CaseInsensitive))
        return RC_VIRTUAL_MEDIA_IN_USE;
    return result;
}

int CToviAdapter::executeDownloadCommand(QString component, QString destination, bool)
{
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("Performing component download from %1 to path %2").arg(component, destination));
    QByteArray unused;
    return runRedfishLib(REST_DOWNLOADCOMP, component, unused, destination);
}
