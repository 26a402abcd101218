// Host facts read from the fake host tools, and the URI text operations.
#include "HostTest.h"
#include "MakerIds.h"

using kavotest::HostTest;

namespace {

class HostFacts : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        CClock::setScale(1.0);
    }
};

const QByteArray kLspciHeader = "Segment:Bus:Dev.Func Vend:Dev  Sub:Sub   ISA/irq/Vec P M Module       Name\n";

QByteArray controllerLine(const char* device, const char* subdevice)
{
    return QByteArray("0000:01:00.2         ") + KAVO_MAKER_PCI_VENDOR_ID + ":" + device + " "
           + KAVO_MAKER_PCI_SUBSYSTEM_VENDOR_ID + ":" + subdevice + " 255/   /     A V vantor       vmhba0\n";
}

} // namespace

TEST_F(HostFacts, GenerationCheck)
{
    struct Case { const char* name; QByteArray out; int rc; bool vrel10; };
    const Case cases[] = {
        {"the Vrel10 controller", kLspciHeader + controllerLine(KAVO_MAKER_VREL10_CONTROLLER_ID, KAVO_MAKER_VREL10_SUBSYSTEM_ID), 0, true},
        {"an older controller: start-up refuses", kLspciHeader + controllerLine("1a09", "00a0"), 0, false},
        {"the identifiers out of order", QByteArray(KAVO_MAKER_VREL10_SUBSYSTEM_ID) + " " + KAVO_MAKER_VREL10_CONTROLLER_ID
                                             + " " + KAVO_MAKER_PCI_VENDOR_ID + "\n", 0, false},
        {"lspci fails", kLspciHeader + controllerLine(KAVO_MAKER_VREL10_CONTROLLER_ID, KAVO_MAKER_VREL10_SUBSYSTEM_ID), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kavotest::scriptAnswer("lspci", "-p", c.out, c.rc);
        CGlobal::g_isVrel10orHigher = !c.vrel10;
        CGlobal::isVrel10orHigher();
        EXPECT_EQ(CGlobal::g_isVrel10orHigher, c.vrel10);
    }
    // Without a scripted answer the fake shows this project's controller.
    QDir("/fakehost/answers/lspci").removeRecursively();
    CGlobal::isVrel10orHigher();
    EXPECT_TRUE(CGlobal::g_isVrel10orHigher);
    EXPECT_EQ(kavotest::toolCalls("lspci"), QStringList(QStringList() << "-p" << "-p" << "-p" << "-p" << "-p"));
}

TEST_F(HostFacts, OperatingSystemVersion)
{
    struct Case { const char* name; QByteArray out; bool ok; QString version; };
    const Case cases[] = {
        {"ESXi 7", "VMware ESXi 7.0.3 build-12\n", true, "7.0.3"},
        {"two blanks", "VMware  ESXi 7.0.3 build-12\n", true, "ESXi"},
        {"up to a zero byte", QByteArray("VMware ESXi 6.7.0\0 more", 24), true, "6.7.0"},
        {"too few words", "VMware ESXi\n", false, "unchanged"},
        {"no output", "", false, "unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kavotest::scriptAnswer("vmware", "-v", c.out);
        QString name, version = "unchanged";
        EXPECT_EQ(CGlobal::getOSDetails(name, version), c.ok);
        EXPECT_EQ(name, QStringLiteral("VMware ESXi"));
        EXPECT_EQ(version, c.version);
    }
    QDir("/fakehost/answers/vmware").removeRecursively();
    QString name, version;
    EXPECT_TRUE(CGlobal::getOSDetails(name, version));
    EXPECT_EQ(version, QStringLiteral("8.0.2"));
    EXPECT_EQ(kavotest::toolCalls("vmware").last(), QStringLiteral("-v"));
    EXPECT_FALSE(QFileInfo::exists("/tmp/output.txt"));
}

TEST_F(HostFacts, LastBootTime)
{
    struct Case { const char* name; QByteArray out; int rc; bool ok; qint64 secondsAgo; };
    const Case cases[] = {
        {"an hour and a bit", "3600999999\n", 0, true, 3600},
        {"under a second", "999999\n", 0, false, 0},
        {"not a number", "uptime unknown\n", 0, false, 0},
    };
    const QString key = QStringLiteral("system_stats_uptime_get");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kavotest::scriptAnswer("esxcli", key, c.out, c.rc);
        QDateTime boot;
        const QDateTime before = QDateTime::currentDateTime();
        EXPECT_EQ(CGlobal::getLastBootTime(boot), c.ok);
        const qint64 ago = boot.secsTo(QDateTime::currentDateTime());
        EXPECT_GE(ago, c.secondsAgo);
        EXPECT_LE(boot.secsTo(before), c.secondsAgo);
    }
    kavotest::scriptAnswer("esxcli", key, "", 1, "Error: no uptime\n");
    QDateTime untouched(QDate(2000, 1, 1), QTime(0, 0));
    QDateTime boot = untouched;
    EXPECT_FALSE(CGlobal::getLastBootTime(boot));
    EXPECT_EQ(boot, untouched);
    EXPECT_TRUE(logHas("system call failed to execute esxcli system stats uptime get command"));
    EXPECT_TRUE(logHas("Executing the command esxcli system stats uptime get"));
    EXPECT_EQ(kavotest::toolCalls("esxcli").first(), QStringLiteral("system stats uptime get"));
}

TEST_F(HostFacts, ControllerDriverPackage)
{
    EXPECT_TRUE(CGlobal::isVeskDriverAvailable());
    EXPECT_EQ(kavotest::toolCalls("esxcli"), QStringList{"software vib get -n vantor"});
    kavotest::scriptAnswer("esxcli", "software_vib_get", "", 1, "[NoMatchError]\n");
    EXPECT_FALSE(CGlobal::isVeskDriverAvailable());
}

TEST_F(HostFacts, EngineBuildVersions)
{
    struct Case { const char* name; QStringList files; RetCode result; QStringList versions; };
    const Case cases[] = {
        {"unbranded engine", {"zorbmirel800_b12.txt", "readme.txt"}, RC_MIREL_DEBRANDED_VERSION, {"800"}},
        {"branded engine", {"zorbmirel740_b3.TXT", "ZorbMirel900_b1.txt"}, RC_MIREL_PREVIOUS_VERSION, {"740"}},
        {"no build file", {"other.txt"}, RC_MIREL_PREVIOUS_VERSION, {}},
        {"a \"_\" before mirel gives no version", {"a_mirel800_b1.txt"}, RC_MIREL_PREVIOUS_VERSION, {}},
        {"first above 799 wins", {"mirel700_b1.txt", "mirel900_b1.txt"}, RC_MIREL_DEBRANDED_VERSION, {"700", "900"}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = scratch(QStringLiteral("engine%1").arg(index++));
        QDir().mkpath(folder);
        for (const QString& f : c.files)
            kavotest::writeFile(folder + "/" + f, "build");
        QStringList versions{"stale"};
        EXPECT_EQ(CGlobal::readMirelVersion(folder, versions), c.result);
        EXPECT_EQ(versions, c.versions);
    }
    EXPECT_TRUE(logHas("RetCode from readMirelVersion is: 76"));
    EXPECT_TRUE(logHas("Number of build files available are: 2"));
}

TEST_F(HostFacts, BundleFileNameOfAUri)
{
    EXPECT_EQ(CGlobal::extractFennicPathFromURI("http://host/dir/bundle.iso"), QStringLiteral("bundle.iso"));
    EXPECT_EQ(CGlobal::extractFennicPathFromURI("http://host/dir/"), QString());
    EXPECT_EQ(CGlobal::extractFennicPathFromURI("bundle.iso"), QStringLiteral("bundle.iso"));
}

TEST_F(HostFacts, CredentialsInAUriAreMaskedWhole)
{
    struct Case { const char* name; QString uri; QString masked; QString password; };
    const Case cases[] = {
        {"no credentials", "https://host/dir/bundle.iso", "https://host/dir/bundle.iso", QString()},
        {"plain http keeps its scheme", "http://admin:secret@host/dir/b.iso", "http://<********>host/dir/b.iso", "secret"},
        {"https", "https://admin:s3cr3t@10.0.0.1:8443/b.iso", "https://<********>10.0.0.1:8443/b.iso", "s3cr3t"},
        {"password with @", "https://admin:p@ss@word@host/b.iso", "https://<********>host/b.iso", "p@ss@word"},
        {"password with /", "https://admin:pa/ss/wd@host/dir/b.iso", "https://<********>host/dir/b.iso", "pa/ss/wd"},
        {"password with :", "https://admin:a:b:c@host/b.iso", "https://<********>host/b.iso", "a:b:c"},
        {"all three", "http://u:/@:x/@y@host/b.iso", "http://<********>host/b.iso", "/@:x/@y"},
        {"scheme in capitals", "HTTPS://admin:Se=c/r@t:x@host/B.ISO", "HTTPS://<********>host/B.ISO", "Se=c/r@t:x"},
        {"another scheme", "ftp://user:pa=ss/w@rd:1@depot/b.iso", "ftp://<********>depot/b.iso", "pa=ss/w@rd:1"},
        {"no scheme", "user:pa/ss@depot/b.iso", "<********>depot/b.iso", "pa/ss"},
        {"a colon only in the scheme", "http://token@depot/b.iso", "http://token@depot/b.iso", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString uri = c.uri;
        CGlobal::maskUsernameAndPassword(uri);
        EXPECT_EQ(uri, c.masked);
        if (!c.password.isEmpty()) {
            EXPECT_FALSE(uri.contains(c.password));
            EXPECT_FALSE(log().contains(c.password)) << log().toStdString();
        }
    }
    // The text masked may come from outside, not yet fit for a log line:
    // the masking logs nothing of its own.
    EXPECT_FALSE(logHas("the masked uri is")) << log().toStdString();
}
