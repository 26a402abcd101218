// The executor base's user messages, the version executor and the factory.
#include "CClearVantorCredsCommandExecutor.h"
#include "CCommandExecutorFactory.h"
#include "CClock.h"
#include "CDeregisterCommandExecutor.h"
#include "CHelpCommandExecutor.h"
#include "CImportKeysCommandExecutor.h"
#include "CRegisterCommandExecutor.h"
#include "CStageCommandExecutor.h"
#include "CStartCommandExecutor.h"
#include "CStopCommandExecutor.h"
#include "CVersionCommandExecutor.h"
#include "CommandTable.h"
#include "Console.h"
#include "NamespaceAccess.h"
#include "ProbeExecutor.h"
#include "SandboxPaths.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using kavotest::printed;
using kavotest::Probe;

namespace {

class Executors : public testing::Test
{
protected:
    void SetUp() override { KAVO_REQUIRE_SANDBOX(); }
    kavotest::NamespaceAccess m_access;
};

TEST_F(Executors, UserMessagesPrintedOnlyWithoutAutoModeOrQuiet)
{
    const struct {
        bool autoMode, quiet, simplify, newline;
        const char* message;
        const char* expected;
    } cases[] = {
        {false, false, false, true, "  two  words ", "  two  words \n"},
        {false, false, true, true, "  two \n words ", "two words\n"},
        {false, false, true, false, "a", "a"},
        {true, false, false, true, "hidden", ""},
        {false, true, false, true, "hidden", ""},
        {false, false, false, true, "", ""},
    };
    for (const auto& c : cases) {
        Probe probe(c.autoMode, c.quiet, m_access.tovi);
        EXPECT_EQ(printed([&] { probe.printUserMessage(c.message, c.simplify, c.newline,
                                                       CCommandExecutor::Information, 0); }),
                  c.expected)
            << c.message;
    }
}

TEST_F(Executors, BaseRefusesToAnswerWhetherACommandIsAllowed)
{
    Probe probe(false, false, m_access.tovi);
    try {
        probe.isCommandAllowed();
        FAIL() << "the base must raise";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "isCommandAllowed() is not implemented");
    }
}

TEST_F(Executors, VersionLongAndShortForm)
{
    CVersionCommandExecutor longForm(false, false, m_access.tovi, false), shortForm(false, false, m_access.tovi, true);
    int result = -1;
    EXPECT_EQ(printed([&] { result = longForm.execute(); }), "Integrated Kavo Tools version 2.4.0.0 \"55\"\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed([&] { result = shortForm.execute(); }), "2.4.0.0 \"55\"\n");
    EXPECT_EQ(result, 0);
}

HIntentList records(std::initializer_list<const char*> names)
{
    HIntentList list;
    for (const char* name : names) {
        auto record = QSharedPointer<CHIntent>::create();
        record->amm("parameter_name", QString(name));
        record->amm("parameter_value", QString());
        list.append(record);
    }
    return list;
}

TEST_F(Executors, FactoryBuildsHelpAndVersion)
{
    CCommandExecutorFactory factory(m_access.adapter, m_access.tovi, false, false, false, false);
    QSharedPointer<CCommandExecutor> out;
    ASSERT_TRUE(factory.create(1, {}, out));
    EXPECT_TRUE(out.dynamicCast<CHelpCommandExecutor>());

    const struct {
        HIntentList params;
        const char* expected;
    } versions[] = {
        {{}, "Integrated Kavo Tools version 2.4.0.0 \"55\"\n"},
        {records({"SHORT"}), "2.4.0.0 \"55\"\n"},
        {records({"Short"}), "2.4.0.0 \"55\"\n"},
        {records({"other", "short"}), "Integrated Kavo Tools version 2.4.0.0 \"55\"\n"},  // first record only
    };
    for (const auto& v : versions) {
        ASSERT_TRUE(factory.create(15, v.params, out));
        ASSERT_TRUE(out.dynamicCast<CVersionCommandExecutor>());
        EXPECT_EQ(printed([&] { out->execute(); }), v.expected);
    }
}

// IMPORTKEYS gets the parameters; the request status it must read first
// comes from the controller, and without one the reader's error leaves the
// executor, before anything is imported.
TEST_F(Executors, FactoryBuildsImportKeys)
{
    CClock::setScale(0.001);
    CCommandExecutorFactory factory(m_access.adapter, m_access.tovi, false, false, false, false);
    QSharedPointer<CCommandExecutor> out;
    HIntentList params = records({"IMPORTKEYS"});
    params.first()->amm("parameter_value", QString("/var/tmp"));
    ASSERT_TRUE(factory.create(22, params, out));
    ASSERT_TRUE(out.dynamicCast<CImportKeysCommandExecutor>());
    EXPECT_THROW(out->execute(), std::runtime_error);
}

// The top executor of the stage and of every lifecycle and credential id;
// two graphs of one id share nothing.
TEST_F(Executors, FactoryBuildsTheLifecycleAndCredentialCommands)
{
    CCommandExecutorFactory factory(m_access.adapter, m_access.tovi, false, false, false, false);
    const struct {
        int id;
        std::function<bool(const QSharedPointer<CCommandExecutor>&)> isExpected;
    } cases[] = {
        {3, [](const auto& e) { return bool(e.template dynamicCast<CStageCommandExecutor>()); }},
        {9, [](const auto& e) { return bool(e.template dynamicCast<CRegisterCommandExecutor>()); }},
        {10, [](const auto& e) { return bool(e.template dynamicCast<CDeregisterCommandExecutor>()); }},
        {13, [](const auto& e) { return bool(e.template dynamicCast<CStopCommandExecutor>()); }},
        {14, [](const auto& e) { return bool(e.template dynamicCast<CStartCommandExecutor>()); }},
        {26, [](const auto& e) { return bool(e.template dynamicCast<CClearVantorCredsCommandExecutor>()); }},
    };
    for (const auto& c : cases) {
        QSharedPointer<CCommandExecutor> first, second;
        ASSERT_TRUE(factory.create(c.id, records({"serversettings"}), first)) << c.id;
        ASSERT_TRUE(factory.create(c.id, {}, second)) << c.id;
        EXPECT_TRUE(c.isExpected(first)) << c.id;
        EXPECT_NE(first.data(), second.data()) << c.id;
    }
}

// Every id without a row in the command table (24, and those past its last
// row) is refused like an unknown id, and out keeps what it held.
TEST_F(Executors, FactoryRefusedIdsLeaveOutUntouched)
{
    const char* const refusal = "Failed to initialize command execution object; unsupported command";
    for (bool pendleMode : {false, true}) {
        CCommandExecutorFactory factory(m_access.adapter, m_access.tovi, false, false, false, pendleMode);
        QSharedPointer<CCommandExecutor> out;
        ASSERT_TRUE(factory.create(15, {}, out));
        const CCommandExecutor* held = out.data();
        // The queued road's graphs (4, 5, 16, 25) are built in Pendle mode,
        // the engine road's deploy graphs (4, 5), DEPLOYFINISH (16), VERIFY
        // (17), recover (18), ISSELFUPDATE (19) and the schedule (21) outside
        // it; 25 without it builds nothing and refuses nothing (false).
        const QList<int> refused{-1, 0, 24, CommandTable::lastId() + 1};
        for (int id : refused) {
            try {
                factory.create(id, records({"serversettings"}), out);
                ADD_FAILURE() << "id " << id << " must be refused";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), refusal) << id;
            }
            EXPECT_EQ(out.data(), held) << id;
        }
    }
}

// The lifecycle executors refuse to be built without their manager.
TEST_F(Executors, LifecycleExecutorsNeedTheirManager)
{
    const QSharedPointer<CZorbToolsServiceManager> none;
    CToviAdapter& adapter = m_access.adapter;
    CToviInterface& tovi = m_access.tovi;
    const std::function<void()> builds[] = {
        [&] { CRegisterCommandExecutor(false, false, none, {}, QString(), adapter, tovi, false, false); },
        [&] { CDeregisterCommandExecutor(false, false, none, {}, adapter, tovi, true); },
        [&] { CStartCommandExecutor(false, false, none, adapter, tovi, false); },
        [&] { CStopCommandExecutor(false, false, none, adapter, tovi); },
    };
    for (const auto& build : builds) {
        try {
            build();
            ADD_FAILURE() << "a null manager must be refused";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Uninitialized pointer of type CZorbToolsServiceManagerSharedPtr");
        }
    }
}

} // namespace
