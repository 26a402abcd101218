// The REST adapter's answers about the controller and the host: firmware
// version and its minimum, the explanation of an unusable controller, the
// security state, the host's TPM, whether the controller answers, and its
// clock.
#include "CToviAdapter.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CRedfishLib.h"
#include "RetCode.h"
#include "ToviBody.h"

#include <stdexcept>
#include <tuple>

namespace {

// The oldest firmware of generation 4 that serves the program.
constexpr int kMinimumMajor = 2;
constexpr int kMinimumMinor = 30;
constexpr int kGenerationWithMinimum = 4;

QString minimumVersionText()
{
    return QStringLiteral("%1.%2").arg(kMinimumMajor).arg(kMinimumMinor, 2, 10, QLatin1Char('0'));
}

[[noreturn]] void raise(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

} // namespace

int CToviAdapter::getVantorFirmwareVersion(int& generation, int& major, int& minor)
{
    createRedfishClient();
    return m_redfishlib->getVantorFirmwareVersion(generation, major, minor);
}

int CToviAdapter::getVantorFirmwareVersion(int& generation, float& version)
{
    createRedfishClient();
    return m_redfishlib->getVantorFirmwareVersion(generation, version);
}

int CToviAdapter::vantorversionAndMVaultcheck()
{
    int generation = 0, major = 0, minor = 0;
    const int result = getVantorFirmwareVersion(generation, major, minor);
    if (result != RC_OK)
        return result;
    if (generation > kGenerationWithMinimum)
        return RC_OK;
    // Integers compare exactly; 2.30 as a float is only the nearest number.
    if (generation == kGenerationWithMinimum
        && std::tie(major, minor) >= std::make_tuple(kMinimumMajor, kMinimumMinor))
        return RC_OK;
    return RC_FIRMWARE_TOO_OLD;
}

void CToviAdapter::vantorversionAndMVaultcheckMessaging()
{
    const QString minimum = minimumVersionText();
    if (vantorversionAndMVaultcheck() == RC_FIRMWARE_TOO_OLD)
        raise(QStringLiteral("Current Vantor version is less than v%1. Upgrade Vantor firmware to v%1 or higher")
                  .arg(minimum));
    if (!CGlobal::isVeskDriverAvailable())
        raise(QStringLiteral("Vantor Channel Interface Driver is not installed; KAVO cannot function with out "
                             "Vantor Channel Interface Driver"));
    if (!m_vrel10OrHigher)
        raise(QStringLiteral("Unable to read Vantor version details. Ensure that Vantor version is v%1 or higher")
                  .arg(minimum));
    QString state;
    if (getSecurityStatus(state) == RC_OK && state.compare(QLatin1String("Production"), Qt::CaseInsensitive) != 0)
        raise(QStringLiteral("Vantor is in a higher security mode. KAVO needs credentials to communicate with "
                             "Vantor. Use kavo -set vantorusername=<username> vantorpassword=<password> to set the "
                             "Vantor credentials."));
    raise(QStringLiteral("Communication to Vantor failed. If Vantor is configured in any of the higher security "
                         "modes, then use kavo -set vantorusername=<username> vantorpassword=<password> to set the "
                         "Vantor credentials."));
}

int CToviAdapter::getSecurityStatus(QString& state)
{
    if (lockZorbREST() != RC_OK) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to lock vantorrest.lock"));
        return RC_FAILURE;
    }
    createRedfishClient();
    // The client answers true when the state is none of the four.
    const int result = m_redfishlib->getVantorSecurityState(state) ? RC_FAILURE : RC_OK;
    unlockZorbREST();
    return result;
}

int CToviAdapter::tpmCheck()
{
    // The answer comes from the host; the client is made all the same, so
    // that the first fact asked opens the controller session as every call
    // path does.
    createRedfishClient();
    return m_redfishlib->getTPMState();
}

bool CToviAdapter::isVantorAccessible()
{
    HSharedPtr managers;
    return funcToviGet(uriOf(ToviUri::ManagersCollection), managers) == RC_OK;
}

QString CToviAdapter::getVantorTime()
{
    // Only a text is a time: a number or a null read as text would pass for
    // one with the schedule.
    HSharedPtr clock;
    const QString time = funcToviGet(uriOf(ToviUri::DateTime), clock) == RC_OK && clock
                             ? ToviBody::textMember(*clock, QStringLiteral("DateTime"))
                             : QString();
    if (time.isEmpty())
        KAVO_LOG(CLogger::INFO, QStringLiteral("Unable to get VANTOR Time at this moment."));
    return time;
}
