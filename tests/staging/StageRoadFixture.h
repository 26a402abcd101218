#pragma once
// The stage graph as the factory builds it (id 3: the verifier, the
// clear-staging executor and the stage executor), run in the test's sandbox
// against the simulator in the test's process, on a bundle image made from a
// StageBundle tree and the fake engine. The clock runs at a fiftieth, so
// the mounter's 15 s wait and the retry pauses are asked for but short.
#include "StagingFixture.h"
#include "KavoPaths.h"
#include "MessageIds.h"
#include "MirelScenario.h"
#include "StageBundle.h"

#include "CCommandExecutorFactory.h"
#include "CClock.h"

#include <json/json.h>

namespace kavotest {

class StageRoadFixture : public StagingFixture
{
protected:
    static constexpr const char* kStaging = kStagingDirectory;
    static constexpr const char* kAnswers = kMirelAnswers;

    void SetUp() override
    {
        StagingFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(CGlobal::setupCryptoLibraryFunctions(), 0);
        QString temporary;
        ASSERT_TRUE(CGlobal::getTempDir(temporary));
        CClock::setScale(0.02);
        settings(Json::Value(Json::objectValue));
        tool(Json::Value(Json::objectValue));
    }

    // The settings page of a pending request for kImageUrl, with these
    // members added or replaced.
    void settings(const Json::Value& members)
    {
        Json::Value page = json(kValidSettings);
        page["RequestStatus"] = "Pending";
        page["UriBaseline"] = kImageUrl;
        page["StageRetryCount"] = 0;
        page["StageRetryDelay"] = 30;
        page["DirectDeploy"] = false;
        page["SaveLogs"] = false;
        page["IgnoreWarnings"] = false;
        page["TpmByPassFlag"] = false;
        page["UriBaselineVersion"] = "";
        for (const std::string& name : members.getMemberNames())
            page[name] = members[name];
        m_sim.redfish().namespaces().setPage(kSettings, page);
    }

    void tool(const Json::Value& members)
    {
        Json::Value page = json(kValidTool);
        page["KavoCompName"] = "";
        page["SelfUpdateStatus"] = "";
        for (const std::string& name : members.getMemberNames())
            page[name] = members[name];
        m_sim.redfish().namespaces().setPage(kTool, page);
    }

    // A bundle tree of the test's own, its engine signed unless told not to.
    StageBundle& bundle(bool branded = true)
    {
        m_bundle.reset(new StageBundle(scratch(branded ? "tree-branded" : "tree-unbranded"), branded, FAKE_MIREL));
        return *m_bundle;
    }

    // The image of the bundle at kImageUrl, seen by the host as its own
    // mount.
    void insertable()
    {
        const QString iso = scratch("bundle.iso");
        QFile::remove(iso);
        QString error;
        ASSERT_TRUE(m_bundle->makeIso(iso, &error)) << error.toStdString();
        m_sim.redfish().managers().hostMedia().mapImage(kImageUrl, iso.toStdString());
        m_sim.redfish().managers().hostMedia().setView(sim::HostMedia::View::HostMount);
    }

    // The bundle laid at /mnt/boot, as an offline host finds it.
    void laidAtBoot()
    {
        QDir("/mnt/boot").removeRecursively();
        copyTree(m_bundle->root(), "/mnt/boot");
    }

    // The fake engine's dry run: its combined report, then its exit code.
    static void dryRunFinds(const QStringList& packages, int exitCode = 0, bool signatureFailure = false)
    {
        MirelScenario()
            .combined(mirelAnswer("combined.xml", combinedReport(packages, signatureFailure)))
            .exit(exitCode)
            .write();
    }

    // The stage graph of the factory; the result of its execute and what it
    // printed. `before` sees the namespace interface the graph is built on.
    int runStage(bool offline = false, std::string* console = nullptr,
                 const std::function<void(CToviInterface&)>& before = nullptr)
    {
        m_session.freshTovi();
        if (before)
            before(m_session.tovi());
        CCommandExecutorFactory factory(m_session.adapter(), m_session.tovi(), false, offline, false, false);
        QSharedPointer<CCommandExecutor> executor;
        EXPECT_TRUE(factory.create(3, HIntentList(), executor));
        int result = -1;
        const std::string out = printed([&] { result = executor->execute(); });
        if (console)
            *console = out;
        return result;
    }

    // The request statuses written since the last mark(), in order, each
    // with its message ID.
    std::vector<std::string> statuses()
    {
        std::vector<std::string> out;
        std::string messageId;
        for (const Sent& s : m_sim.sent()) {
            if (s.call != std::string("PATCH ") + kSettings)
                continue;
            if (s.body.isMember("MessageID"))
                messageId = s.body["MessageID"].asString();
            if (s.body.isMember("RequestStatus"))
                out.push_back(s.body["RequestStatus"].asString() + " " + messageId);
        }
        return out;
    }

    // The first additional message ID of every list written since the last
    // mark, without its registry prefix, with its arguments.
    std::vector<std::string> additionalHeads()
    {
        std::vector<std::string> out;
        for (const Json::Value& list : patchedSettings("AdditionalMessageIDs"))
            out.push_back(joinedMessageIds(list));
        return out;
    }

    // The names at the staging directory's top level.
    static QStringList stagedNames()
    {
        return QDir(kStaging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    std::unique_ptr<StageBundle> m_bundle;
};

} // namespace kavotest
