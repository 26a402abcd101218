// The configure command's rules over outside input: the BLOB listing's piece
// keys, the program name, the running order, gpg's status and key listings,
// and the exit-code table.
#include "CConfigureCommandExecutor.h"
#include "ConfigureRules.h"

#include "CHIntent.h"

#include <gtest/gtest.h>

namespace {

TEST(ConfigureRules, PieceKeysFromTheListing)
{
    const struct
    {
        const char* name;
        QByteArray listing;
        const char* type;
        QStringList keys;
    } cases[] = {
        {"numeric order, 10 after 2", "biosActuatorZIP10\nbiosActuatorZIP2\nbiosActuatorZIP1\n", "BIOS",
         {"biosActuatorZIP1", "biosActuatorZIP2", "biosActuatorZIP10"}},
        {"twelve pieces", "biosActuatorZIP12\nbiosActuatorZIP11\nbiosActuatorZIP9\nbiosActuatorZIP3\n", "bios",
         {"biosActuatorZIP3", "biosActuatorZIP9", "biosActuatorZIP11", "biosActuatorZIP12"}},
        {"whole lines only", "xbiosActuatorZIP1\nbiosActuatorZIP1.bak\nbiosActuatorZIP2\n biosActuatorZIP3\n", "BIOS",
         {"biosActuatorZIP2"}},
        {"the other type's pieces are not taken", "localStorageActuatorZIP1\nbiosActuatorZIP1\n", "STORAGE",
         {"localStorageActuatorZIP1"}},
        {"the bare key alone", "biosActuatorZIP\nother\n", "BIOS", {"biosActuatorZIP"}},
        {"the bare key beside numbered pieces is none", "biosActuatorZIP\nbiosActuatorZIP1\nbiosActuatorZIP2\n", "BIOS",
         {"biosActuatorZIP1", "biosActuatorZIP2"}},
        {"a key listed twice counts once", "biosActuatorZIP1\nbiosActuatorZIP1\n", "BIOS", {"biosActuatorZIP1"}},
        {"leading zeros and long numbers", "biosActuatorZIP100000000000000000000\nbiosActuatorZIP02\n", "BIOS",
         {"biosActuatorZIP02", "biosActuatorZIP100000000000000000000"}},
        {"the text ends at its first NUL", QByteArray("biosActuatorZIP1\n\0biosActuatorZIP2\n", 36), "BIOS",
         {"biosActuatorZIP1"}},
        {"a case that differs is another key", "BIOSACTUATORZIP1\n", "BIOS", {}},
        {"an unknown type", "biosActuatorZIP1\n", "NIC", {}},
        {"an empty listing", "", "BIOS", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfigureRules::pieceKeys(c.listing, c.type), c.keys) << c.name;
}

TEST(ConfigureRules, ProgramNameNamesANamespaceAndTheTypesActuator)
{
    const struct
    {
        const char* programName;
        const char* type;
        const char* ns;   // "" : refused
    } cases[] = {
        {"/tmp/biosActuatorZIP", "BIOS", "tmp"},
        {"/tmp/localStorageActuatorZIP", "storage", "tmp"},
        {"a/b.c-d_e/biosActuatorZIP", "BIOS", "b.c-d_e"},
        {"tmp/biosActuatorZIP", "BIOS", ""},           // two parts
        {"biosActuatorZIP", "BIOS", ""},               // one
        {"/tmp/", "BIOS", ""},                         // ending in "/"
        {"/tmp/localStorageActuatorZIP", "BIOS", ""},  // another type's actuator
        {"/tmp/biosActuatorZIP1", "BIOS", ""},
        {"/t mp/biosActuatorZIP", "BIOS", ""},         // a blank
        {"/tmp;x/biosActuatorZIP", "BIOS", ""},        // ";"
        {"/tmp -f y/biosActuatorZIP", "BIOS", ""},     // words of a BLOB command
        {"//biosActuatorZIP", "BIOS", ""},             // empty namespace
        {"/tmp/biosActuatorZIP", "NIC", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfigureRules::listedNamespace(c.programName, c.type), c.ns) << c.programName << " " << c.type;
}

HSharedPtr task(const char* json)
{
    const HSharedPtr record = CHIntent::toHIntentFromJson(QString::fromUtf8(json));
    EXPECT_TRUE(record) << json;
    return record;
}

HSharedPtr ordered(const char* type, int order)
{
    return task(QStringLiteral(R"({"Properties":{"BaselineSettings":{"Type":"%1","Order":%2}}})")
                    .arg(type)
                    .arg(order)
                    .toUtf8()
                    .constData());
}

TEST(ConfigureRules, RunningOrderIsAscendingOrderThenListOrder)
{
    const HIntentList tasks = {
        ordered("STORAGE", 2),
        ordered("BIOS", 1),
        task(R"({"Properties":{"BaselineSettings":{"Type":"BIOS"}}})"),              // no Order
        task(R"({"Properties":{"BaselineSettings":{"Order":1}}})"),                 // no Type
        task(R"({"Properties":{"BaselineSettings":{"Type":7,"Order":1}}})"),         // a number, read as its text
        task(R"({"Properties":{}})"),
        task(R"({"Other":1})"),
        HSharedPtr(),
        ordered("bios", 2),
        ordered("NIC", -5),
    };
    const QList<QPair<QString, int>> expected = {
        {"NIC", 9}, {"BIOS", 1}, {"7", 4}, {"STORAGE", 0}, {"bios", 8}};
    EXPECT_EQ(ConfigureRules::runningOrder(tasks), expected);
    EXPECT_TRUE(ConfigureRules::runningOrder({}).isEmpty());
}

TEST(ConfigureRules, SignatureTrustedOnlyForAValidSignatureOfATrustedPrimaryKey)
{
    const QString trustedPrint = "AAAA000011112222333344445555666677778888";
    const QByteArray good = "[GNUPG:] NEWSIG\n[GNUPG:] GOODSIG 7777888899990000 dev key\n";
    const QByteArray valid = "[GNUPG:] VALIDSIG 1111 2026-01-01 1767225600 0 4 0 1 10 00 "
                             "aaaa000011112222333344445555666677778888\n";
    const QByteArray foreign = "[GNUPG:] VALIDSIG 1111 2026-01-01 1767225600 0 4 0 1 10 00 "
                               "BBBB000011112222333344445555666677778888\n";
    const struct
    {
        const char* name;
        QByteArray status;
        bool trusted;
    } cases[] = {
        {"good and valid by a trusted key", good + valid, true},
        {"good and valid by a foreign key", good + foreign, false},
        {"good without VALIDSIG", good, false},
        {"valid without GOODSIG", valid, false},
        {"a bad signature as well", good + valid + "[GNUPG:] BADSIG 7777 dev\n", false},
        {"an expired key", good + valid + "[GNUPG:] EXPKEYSIG 7777 dev\n", false},
        {"a missing key", "[GNUPG:] ERRSIG 7777 1 10 00 1767225600 9 -\n[GNUPG:] NO_PUBKEY 7777\n", false},
        {"VALIDSIG cut short", good + "[GNUPG:] VALIDSIG 1111 2026-01-01\n", false},
        {"status words in a text line", "gpg: [GNUPG:] GOODSIG\n" + valid, false},
        {"nothing", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfigureRules::signatureTrusted(c.status, {trustedPrint}), c.trusted) << c.name;
}

TEST(ConfigureRules, PrimaryFingerprintsOfAKeyListing)
{
    const QByteArray listing = "tru::1:1767225600:0:3:1:5\n"
                               "pub:-:3072:1:7777888899990000:1767225600:::-:::scESC::::::23::0:\n"
                               "fpr:::::::::aaaa000011112222333344445555666677778888:\n"
                               "uid:-::::1767225600::HASH::dev key::::::::::0:\n"
                               "sub:-:3072:1:1234:1767225600::::::e::::::23:\n"
                               "fpr:::::::::CCCC000011112222333344445555666677778888:\n"
                               "pub:-:3072:1:1111:1767225600:::-:::scESC::::::23::0:\n"
                               "fpr:::::::::BBBB000011112222333344445555666677778888:\n";
    EXPECT_EQ(ConfigureRules::primaryFingerprints(listing),
              (QSet<QString>{"AAAA000011112222333344445555666677778888", "BBBB000011112222333344445555666677778888"}));
    EXPECT_TRUE(ConfigureRules::primaryFingerprints("fpr:::::::::AAAA:\n").isEmpty()) << "no primary before it";
    EXPECT_TRUE(ConfigureRules::primaryFingerprints("pub:-:\nfpr:::::::::AAAA*:\n").isEmpty()) << "not hex";
}

TEST(ConfigureRules, ExitCodeTable)
{
    const struct
    {
        int code;
        const char* bios;
        const char* storage;
    } cases[] = {
        {1, "BiosSettingFailLoadSettingsBlob", "LssStorageSettingFailLoadSettingsBlob"},
        {2, "BiosSettingFailLoadCurrentSettings", "LssFailEstablishInitialState"},
        {3, "BiosSettingFailApplySettings", "LssFailEstablishReadControllerNode"},
        {4, "BiosSettingFailValidateSettings", "LssMismatchConfigurationsNotSupportedEncryption"},
        {5, "IncorrectExitCodeForConfigure", "LssReinitializeControllerFailed"},
        {6, "IncorrectExitCodeForConfigure", "LssInternalError"},
        {7, "IncorrectExitCodeForConfigure", "LssMultipleLogicalDrives"},
        {8, "IncorrectExitCodeForConfigure", "LssMismatchGuid"},
        {9, "IncorrectExitCodeForConfigure", "LssMismatchConfigurationsNotSupported"},
        {10, "IncorrectExitCodeForConfigure", "LssLogicalDriveAddFailed"},
        {11, "IncorrectExitCodeForConfigure", "LssSetPriorityNoneFailed"},
        {12, "IncorrectExitCodeForConfigure", "IncorrectExitCodeForConfigure"},
        {13, "IncorrectExitCodeForConfigure", "LssInternalErrorDuringExecution"},
        {14, "IncorrectExitCodeForConfigure", "LssWriteResultToBlobFailed"},
        {15, "IncorrectExitCodeForConfigure", "LssMismatchConfigurationsNotSupportedOrmuDrivetype"},
        {16, "IncorrectExitCodeForConfigure", "IncorrectExitCodeForConfigure"},
        {101, "BiosSettingInternalError", "IncorrectExitCodeForConfigure"},
        {111, "IncorrectExitCodeForConfigure", "LssSetPriorityPrimaryFailed"},
        {170, "IncorrectExitCodeForConfigure", "LssNoLogicalDriveResent"},
        {171, "IncorrectExitCodeForConfigure", "LssK270VMismatchGuid"},
        {173, "IncorrectExitCodeForConfigure", "LssUnableDeleteLogicalDrive"},
        {201, "BiosWriteResultToBlobFailed", "IncorrectExitCodeForConfigure"},
        {-1, "IncorrectExitCodeForConfigure", "IncorrectExitCodeForConfigure"},
        {255, "IncorrectExitCodeForConfigure", "IncorrectExitCodeForConfigure"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CConfigureCommandExecutor::mapExitCodeForConfigure(c.code, "bios"), c.bios) << c.code;
        EXPECT_EQ(CConfigureCommandExecutor::mapExitCodeForConfigure(c.code, "STORAGE"), c.storage) << c.code;
        EXPECT_EQ(CConfigureCommandExecutor::mapExitCodeForConfigure(c.code, "NIC"), c.storage) << c.code;
    }
}

} // namespace
