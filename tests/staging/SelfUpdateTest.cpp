// The self-update rules: the program's own package known by its file name,
// its version cut out of that name and compared with the running 2.4.0.
#include "StagingFixture.h"

using kavotest::component;
using kavotest::components;
using kavotest::logCount;
using kavotest::StagingFixture;

namespace {

class SelfUpdate : public StagingFixture
{
};

TEST_F(SelfUpdate, OnlyAHigherVersionOfTheOwnPackageIsAllowed)
{
    struct Case
    {
        const char* fileName;
        bool own;
        bool allowed;
    };
    const Case cases[] = {
        {"kavo-2.4.1-7.linux.x86_64.rpm", true, true},
        {"KAVO-3.0.0.linux.x86_64.rpm", true, true},
        {"kavo-2.4.0-15.linux.x86_64.rpm", true, false},
        {"kavo-2.3.9.linux.x86_64.rpm", true, false},
        {"kavo-1.9.9.linux.x86_64.rpm", true, false},
        {"kavo-2.5.linux.x86_64.rpm", true, true},      // the missing patch counts 0
        {"kavotool.zip", true, false},                  // no "kavo-": version 0.0.0
        {"kavo-2.x.7.linux.x86_64.rpm", true, false},   // a field that is no number counts 0
        {"kavo-10.0.0.linux.x86_64.rpm", true, true},   // compared as numbers, not as text
        {"zorb-fw-bios-k46-8.11.38-2.kzexe", false, false},
    };
    QSharedPointer<kavotest::StageProbe> executor = stageExecutor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        bool own = false;
        EXPECT_EQ(executor->isSelfUpdateAllowed(scratch("staging"), QString::fromLatin1(c.fileName), own), c.allowed);
        EXPECT_EQ(own, c.own);
    }
    EXPECT_EQ(logCount("INFO", "major = 2 minor=4 submajor=1 "), 1);
    EXPECT_EQ(logCount("INFO", "major = 0 minor=0 submajor=0 "), 1);
    EXPECT_EQ(logCount("INFO", "Available KAVO component is kavo-3.0.0.linux.x86_64.rpm"), 1);
}

// The first record naming the own package decides; its name is handed back
// as stored.
TEST_F(SelfUpdate, TheFirstOwnPackageOfTheListDecides)
{
    struct Case
    {
        const char* name;
        QList<QSharedPointer<CHIntent>> list;
        bool allowed;
        QString ownPackageFile;
    };
    QSharedPointer<CHIntent> withoutName(new CHIntent);
    withoutName->amm(QStringLiteral("name"), QStringLiteral("no file name"));
    const Case cases[] = {
        {"upper case kept", components({"p1.rpm", "KAVO-3.0.0.linux.x86_64.rpm"}), true,
         "KAVO-3.0.0.linux.x86_64.rpm"},
        {"the first of two", components({"kavo-2.3.9.linux.x86_64.rpm", "kavo-9.0.0.linux.x86_64.rpm"}), false,
         "kavo-2.3.9.linux.x86_64.rpm"},
        {"records without a name skipped",
         QList<QSharedPointer<CHIntent>>{withoutName, component(""), component("kavo-2.4.1-7.linux.x86_64.rpm")},
         true, "kavo-2.4.1-7.linux.x86_64.rpm"},
        {"none", components({"p1.rpm", "p2.kzexe"}), false, "untouched"},
    };
    QSharedPointer<kavotest::StageProbe> executor = stageExecutor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString ownPackageFile = QStringLiteral("untouched");
        EXPECT_EQ(executor->getSelfUpdateDetails(c.list, scratch("staging"), ownPackageFile), c.allowed);
        EXPECT_EQ(ownPackageFile, c.ownPackageFile);
    }
}

// Kept as it stands: the name and version are never reported.
TEST_F(SelfUpdate, TheComponentNameAndVersionAreNeverReported)
{
    QSharedPointer<kavotest::StageProbe> executor = stageExecutor();
    QString name = QStringLiteral("n");
    QString version = QStringLiteral("v");
    EXPECT_FALSE(executor->getCompNameAndVersion(QStringLiteral("/x/kavo-2.4.1-7.linux.x86_64.rpm"), name, version));
    EXPECT_EQ(name, QStringLiteral("n"));
    EXPECT_EQ(version, QStringLiteral("v"));
    EXPECT_EQ(logCount("INFO", "Entered getCompNameAndVersion"), 1);
}

} // namespace
