// Run by NoRandomTest in a sandbox whose /dev/urandom gives no bytes: the
// input file's key cannot be made, so no file is written and the engine
// never starts.
#include "EngineFixture.h"

using kavotest::EngineFixture;
using kavotest::logCount;
using kavotest::mirelAnswer;

TEST_F(EngineFixture, WithoutRandomBytesThereIsNoKeyNoFileAndNoEngine)
{
    mirelAnswer("version", "Mirel Manager 8.1");
    ASSERT_EQ(engine().checkZorbMirelVersion(), RC_OK);
    const QString file = QString(kStaging) + "/stageinputfile.txt";
    QString key = "earlier";
    EXPECT_NE(engine().createEncryptedInputFile("SILENT=YES", file, key), 0);
    EXPECT_TRUE(key.isEmpty());
    EXPECT_FALSE(QFile::exists(file));
    HIntentList components;
    bool selfUpdate = false;
    QString selfUpdateFile;
    EXPECT_EQ(engine().stage(components, selfUpdate, selfUpdateFile, 600000), RC_FAILURE);
    EXPECT_EQ(engine().install(), RC_FAILURE);
    EXPECT_EQ(passes(), 0);
    EXPECT_EQ(logCount("ERROR", "Unable to read /dev/urandom"), 3);
}
