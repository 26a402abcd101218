// What the engine-file check reads of digest lists, build-file names and
// sha512sum's output.
#include "CSecurityUtilityLinux.h"
#include "EngineFileLists.h"
#include "HostTest.h"

using kavotest::HostTest;

namespace {

using EngineLists = HostTest;

TEST_F(EngineLists, ChecksumComesFromTheLineOfThatPath)
{
    const QString list = "AAA  gatherlogs.sh\n"
                         "BBB  x64/brisel_old\n"
                         "CCC  x64/brisel\n"
                         "DDD *x64/libbrisel64.so\n"
                         "EEE  X64/MIREL_BIN_X64\r\n"
                         "x64/mirel_service_x64\n"
                         "FFF  x64/twice\n"
                         "GGG  x64/twice\n"
                         "HHH  old/x64/mirel_drop_table_x64\n";
    const struct
    {
        const char* file;
        const char* checksum;
    } cases[] = {
        {"gatherlogs.sh", "AAA"},
        {"x64/brisel", "CCC"},          // not the line of x64/brisel_old before it
        {"x64/brisel_old", "BBB"},
        {"x64/libbrisel64.so", "DDD"},  // binary-mode line
        {"x64/mirel_bin_x64", "EEE"},   // letter case ignored, line break of another system
        {"x64/mirel_service_x64", ""},  // a line without a digest field
        {"x64/twice", "FFF"},           // the first line decides
        {"x64/mirel_drop_table_x64", ""},
        {"brisel", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSecurityUtilityLinux::getChecksum(list, c.file), QString(c.checksum)) << c.file;
    EXPECT_EQ(CSecurityUtilityLinux::getChecksum(QString(), "gatherlogs.sh"), QString());
}

TEST_F(EngineLists, VersionsFromBuildFileNames)
{
    CSecurityUtilityLinux verifier;
    const struct
    {
        QStringList names;
        QStringList versions;
    } cases[] = {
        {{"zorbmirel742_b3.txt"}, {"742"}},
        {{"zorbmirel750_b12.txt", "zorbmirel742_b3.txt"}, {"750", "742"}},  // order kept
        {{"mirel_b1.txt"}, {""}},                                            // empty, still a version
        {{"zorbmirel742mirel9_b1.txt"}, {"742"}},
        {{"ZORBMIREL742_b1.txt"}, {}},                                       // letter case counts
        {{"zorbtool742_b1.txt"}, {}},
        {{"amirel760_x_b1.txt"}, {"760"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(verifier.determineZorbmirelVersion(c.names), c.versions) << c.names.join(',').toStdString();
    EXPECT_FALSE(logHas("not correctly formatted"));

    EXPECT_EQ(verifier.determineZorbmirelVersion({"zorbmirel742", "zorbmirel750_b1.txt"}), QStringList{"750"});
    EXPECT_TRUE(logHas("The ZORBMIREL build filename is not correctly formatted at stagingDirectory=[]. "
                       "Staging will fail."));
    EXPECT_EQ(verifier.checkZorbMirelSignature({}), 1);
}

TEST_F(EngineLists, DigestOfTheListingAsSha512sumPrintsIt)
{
    // sha512sum of no input at all: every engine file was missing.
    EXPECT_EQ(EngineFileLists::digestOfListing(QByteArray()),
              QByteArray("cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
                         "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e  -"));
    // "abc" and the line break that trimming took.
    EXPECT_EQ(EngineFileLists::digestOfListing("abc"),
              QByteArray("4f285d0c0cc77286d8731798b7aae2639e28270d4166f40d769cbbdca5230714"
                         "d848483d364e2f39fe6cb9083c15229b39a33615ebc6d57605f7c43f6906739d  -"));
    EXPECT_EQ(EngineFileLists::digestField("abc  x64/brisel"), QString("abc"));
    EXPECT_EQ(EngineFileLists::digestField("abc"), QString("abc"));
    EXPECT_EQ(EngineFileLists::engineFiles(true).size(), 7);
    EXPECT_EQ(EngineFileLists::engineFiles(false).at(4), QString("x64/zorbmirel_drop_table_x64"));
}

} // namespace
