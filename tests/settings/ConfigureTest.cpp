// CONFIGURE's tasks against the simulator: the actuator fetched in pieces,
// checked and run, each result written back and copied to the manager.
#include "ConfigureFixture.h"

namespace kavotest {
namespace {

class Configure : public ConfigureFixture
{
protected:
    static constexpr const char* kBios = "biosActuatorZIP";
    static constexpr const char* kStorage = "localStorageActuatorZIP";

    // A signed actuator of the type in `pieces` pieces.
    QByteArray lay(const char* name, int exitCode, int pieces, const char* signer = kDevKey)
    {
        const QByteArray zip = actuator(exitCode, name);
        stageSignature(name, sign(zip, signer));
        putPieces(name, zip, pieces);
        return zip;
    }
};

// Two tasks, one of each kind: the BIOS actuator joined from twelve pieces
// in numeric order, the storage one a single piece; python gets the joined
// file as its one argument and runs in the configuration folder; both end
// "Activated" with "Success", each write to the tool's list followed by the
// manager's copy.
TEST_F(Configure, TwoTasksRunInOrderAndSucceed)
{
    const QByteArray bios = lay(kBios, 0, 12);
    const QByteArray storage = lay(kStorage, 0, 1);
    managerTasks({task("STORAGE", 2, "/tmp/localStorageActuatorZIP"), task("bios", 1, "/tmp/biosActuatorZIP")});
    tovi().getHIntentList("tasksettings", "TaskSettings");
    mark();
    EXPECT_EQ(configure(options({{"OPTIONS", "bios,localstorage"}})), 0);
    // Each run hashes the archive python was given: the joined pieces.
    EXPECT_EQ(runs(), (QStringList{runLine(kBios, bios), runLine(kStorage, storage)}));
    const std::vector<std::pair<std::string, std::string>> done = {{"Activated", "Success"}, {"Activated", "Success"}};
    EXPECT_EQ(results(kTaskSettings), done);
    EXPECT_EQ(results(kManagerTasks), done);
    std::vector<std::string> writes;
    for (const std::string& call : calls())
        if (call.rfind("GET ", 0) != 0)
            writes.push_back(call);
    const std::string own = "PATCH " + std::string(kTaskSettings), copy = "PATCH " + std::string(kManagerTasks);
    EXPECT_EQ(writes, (std::vector<std::string>{own, copy, own, copy, own, copy, own, copy}));
}

} // namespace
} // namespace kavotest
