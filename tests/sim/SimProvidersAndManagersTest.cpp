// The simulator's REST service as the provider registration, the controller
// facts and the virtual media meet it: providers posted, listed and deleted
// with their pages, the registry and schema stores, the managers' drives and
// clock, a Redfish tree read from a folder (whose own managers take the
// built-in ones' place), and the REST state that sets the managers' switches.
#include "GzipBytes.h"
#include "SandboxPaths.h"
#include "SimRedfishService.h"
#include "SimRequests.h"
#include "SimulatorProgram.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>

using sim::ManagerService;
using sim::RedfishService;
using simtest::bodyOf;
using simtest::json;
using simtest::headerOf;
using simtest::request;
using simtest::statusOf;

namespace {

// Spelt in lower case and ending in a slash, because the tests build page URIs by appending to it:
// "settings/" gives the page that is PUT and read back below.
const char* const kToolRoot = "/redfish/v1/systems/1/zorbkavo/";
const char* const kDvd = "/redfish/v1/Managers/1/VirtualMedia/2/";

// Builds the PUT by hand, since request() sends its body as it is and fixes the content type to
// application/json. The type and encoding are free here, so the refusals can be provoked one at a
// time; an empty encoding leaves the Content-Encoding header out.
std::string compressedPut(const std::string& uri, const std::string& body, const std::string& encoding = "gzip",
                          const std::string& type = "application/json")
{
    // Packing happens for "gzip" alone. The "deflate" case therefore sends plain JSON under that
    // header, and tests that the named encoding is refused, not how a deflate stream is read.
    const std::string packed = encoding == "gzip" ? kavotest::gzip(QByteArray::fromStdString(body)).toStdString() : body;
    std::string text = "PUT " + uri + " HTTP/1.1\r\n";
    if (!encoding.empty())
        text += "Content-Encoding: " + encoding + "\r\n";
    // The length counts the packed bytes, not those of the JSON text. The packed data may hold
    // zero bytes, which std::string carries along because it knows its own size.
    return text + "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(packed.size()) + "\r\n\r\n" + packed;
}

// The href is pasted into the JSON unescaped, so it must hold no quote or backslash.
std::string provider(const std::string& href)
{
    return "{\"Name\":\"P\",\"Resources\":[{\"href\":\"" + href + "\",\"Type\":\"T\"}]}";
}

} // namespace

// Pages hang on the root they lie under, not on one provider. Two providers name the same root
// here: the page outlives the deletion of provider 1 and goes with provider 2, the last to name
// it.
TEST(SimProviders, PostedListedAndDeletedWithTheirPages)
{
    RedfishService service;
    const std::string created = service.handle(request("POST", "/redfish/v1/Providers/", provider(kToolRoot)));
    EXPECT_EQ(statusOf(created), 201);
    EXPECT_EQ(headerOf(created, "Location"), std::string(RedfishService::BaseUrl) + "/redfish/v1/Providers/1");
    const std::string page = std::string(kToolRoot) + "settings/";
    // A page under a registered root that has no content yet answers 204. The same URI answers 404
    // further down, once no provider names the root any more, so the two codes tell "empty" from
    // "unknown".
    EXPECT_EQ(statusOf(service.handle(request("GET", page))), 204) << "named, never PUT";
    EXPECT_EQ(statusOf(service.handle(request("PUT", page, "{\"a\":1}"))), 201);

    // A second provider naming the same root keeps its pages alive.
    service.handle(request("POST", "/redfish/v1/Providers/", provider(kToolRoot)));
    const Json::Value list = json(bodyOf(service.handle(request("GET", "/redfish/v1/Providers/"))));
    ASSERT_EQ(list["Members"].size(), 2u);
    EXPECT_EQ(list["Members"][1]["@odata.id"].asString(), "/redfish/v1/Providers/2");
    EXPECT_EQ(json(bodyOf(service.handle(request("GET", "/redfish/v1/Providers/1"))))["Resources"][0]["href"].asString(),
              kToolRoot);
    // The trailing slash does not matter: provider 1 is deleted with one and provider 2 without.
    EXPECT_EQ(statusOf(service.handle(request("DELETE", "/redfish/v1/Providers/1/"))), 200);
    EXPECT_TRUE(service.namespaces().hasPage(page));
    EXPECT_EQ(statusOf(service.handle(request("DELETE", "/redfish/v1/Providers/2"))), 200);
    EXPECT_FALSE(service.namespaces().hasPage(page));
    EXPECT_EQ(statusOf(service.handle(request("GET", page))), 404);
    EXPECT_EQ(statusOf(service.handle(request("DELETE", "/redfish/v1/Providers/2"))), 404);

    // Deleting a document that is no provider leaves the pages alone.
    service.addProvider(json(provider(kToolRoot)));
    service.handle(request("PUT", page, "{\"a\":2}"));
    // This document has the very content of a provider but lies outside the Providers collection.
    // Its deletion must not release the root it names, so the place of a document decides, not its
    // Resources.
    service.tree().set("/redfish/v1/Other", json(provider(kToolRoot)));
    EXPECT_EQ(statusOf(service.handle(request("DELETE", "/redfish/v1/Other"))), 200);
    EXPECT_TRUE(service.namespaces().hasPage(page));
}

// The cases share one service and run in table order, which the expected codes rely on: the first
// PUT of the registry gives 201, the second 200. The refused PUTs come after them, so the checks
// behind the loop also show that a refusal changes nothing stored.
TEST(SimUploads, RegistriesAndSchemasAreTakenOnlyCompressed)
{
    RedfishService service;
    const std::string registry = "/redfish/v1/registrystore/registries/en/kavoreg.v2_4_0.kavoreg/";
    const struct
    {
        const char* name;
        std::string text;
        int status;
    } cases[] = {
        {"compressed object, new", compressedPut(registry, "{\"Messages\":{}}"), 201},
        {"compressed object, again", compressedPut(registry, "{\"Messages\":{\"A\":{}}}"), 200},
        {"not compressed", compressedPut(registry, "{\"Messages\":{}}", ""), 400},
        {"another encoding", compressedPut(registry, "{\"Messages\":{}}", "deflate"), 400},
        {"compressed array", compressedPut(registry, "[1,2]"), 400},
        {"compressed text that is no JSON", compressedPut(registry, "Messages"), 400},
        {"another content type", compressedPut(registry, "{}", "gzip", "text/plain"), 415},
        {"a schema", compressedPut("/redfish/v1/schemastore/jp/KAVO.v2_4_0.json/", "{\"title\":\"t\"}"), 201},
        {"a legacy schema", compressedPut("/rest/v1/schemastore/en/kavo.2.4.0", "{\"title\":\"t\"}"), 201},
        {"no POST", request("POST", registry, "{}"), 405},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = service.handle(c.text);
        EXPECT_EQ(statusOf(answer), c.status);
        // An accepted upload must answer with a JSON object; json() itself fails the test when the
        // body does not parse.
        if (c.status < 300) {
            EXPECT_TRUE(json(bodyOf(answer)).isObject());
        }
    }
    // The second body is what remains: it replaced the first, and the 400 and 415 cases after it
    // left it as it was.
    EXPECT_EQ(service.uploads().stored(registry), json("{\"Messages\":{\"A\":{}}}")) << "kept inflated";
    EXPECT_EQ(json(bodyOf(service.handle(request("GET", registry))))["Messages"].size(), 1u);
    // The schema was stored under "jp", so the same name under "en" is unknown: the language is
    // part of the address.
    EXPECT_EQ(statusOf(service.handle(request("GET", "/redfish/v1/schemastore/en/KAVO.v2_4_0.json/"))), 404);
    // Three addresses were stored: the registry, the schema and the legacy schema. The second PUT
    // of the registry adds no entry.
    EXPECT_EQ(service.uploads().uris().size(), 3u);
}

// Walks from the managers collection to the drives by the links the service hands out, as a client
// would, then inserts and ejects an image in the DVD drive.
TEST(SimManagers, DrivesTakeAndGiveBackImages)
{
    RedfishService service;
    const Json::Value managers = json(bodyOf(service.handle(request("GET", "/redfish/v1/Managers/"))));
    ASSERT_EQ(managers["Members"].size(), 1u);
    const Json::Value manager = json(bodyOf(service.handle(request("GET", managers["Members"][0]["@odata.id"].asString()))));
    const Json::Value drives = json(bodyOf(service.handle(request("GET", manager["VirtualMedia"]["@odata.id"].asString()))));
    ASSERT_EQ(drives["Members"].size(), 2u);
    EXPECT_EQ(json(bodyOf(service.handle(request("GET", drives["Members"][0]["@odata.id"].asString()))))["MediaTypes"],
              json(R"(["Floppy", "USBStick"])"));
    EXPECT_EQ(json(bodyOf(service.handle(request("GET", drives["Members"][1]["@odata.id"].asString()))))["MediaTypes"],
              json(R"(["CD", "DVD"])"));

    // The request names just the image and the boot flag; the drive must set Inserted by itself.
    const std::string inserted = service.handle(
        request("PATCH", kDvd, R"({"Image": "http://d/b.iso", "Oem": {"Zorbe": {"BootOnNextServerReset": false}}})"));
    EXPECT_EQ(statusOf(inserted), 200);
    Json::Value dvd = service.tree().document(kDvd);
    EXPECT_TRUE(dvd["Inserted"].asBool());
    EXPECT_EQ(dvd["Image"].asString(), "http://d/b.iso");
    EXPECT_FALSE(dvd["Oem"]["Zorbe"]["BootOnNextServerReset"].asBool());
    EXPECT_EQ(statusOf(service.handle(request("PATCH", kDvd, R"({"Image": null})"))), 200);
    dvd = service.tree().document(kDvd);
    EXPECT_FALSE(dvd["Inserted"].asBool());
    // isMember has to come first. JsonCpp's operator[] on a Value that is not const adds a missing
    // member as null, so isNull alone would also pass if Image had been dropped instead of set to
    // null.
    EXPECT_TRUE(dvd.isMember("Image") && dvd["Image"].isNull());

    // The drive is empty at this point, so Inserted still being false after the refusal shows that
    // the failed request left no half-made insertion.
    service.managers().setConnectionLimitReached(true);
    const std::string refused = service.handle(request("PATCH", kDvd, R"({"Image": "http://d/b.iso"})"));
    EXPECT_EQ(statusOf(refused), 400);
    EXPECT_NE(bodyOf(refused).find(ManagerService::ConnectionLimitMessage), std::string::npos);
    EXPECT_FALSE(service.tree().document(kDvd)["Inserted"].asBool());
    EXPECT_EQ(statusOf(service.handle(request("PATCH", kDvd, R"({"Image": null})"))), 200) << "ejecting still works";

    // Any resource with media types follows the rule, wherever it lives.
    service.tree().set("/redfish/v1/Managers/X/VirtualMedia/Y", json(R"({"MediaTypes": ["DVD"], "Extra": 1})"));
    // The limit is lifted before the insertion, which could otherwise be refused like the one
    // above.
    service.managers().setConnectionLimitReached(false);
    service.handle(request("PATCH", "/redfish/v1/Managers/X/VirtualMedia/Y/", R"({"Image": "http://d/c.iso"})"));
    EXPECT_TRUE(service.tree().document("/redfish/v1/Managers/X/VirtualMedia/Y")["Inserted"].asBool());
    EXPECT_EQ(service.tree().document("/redfish/v1/Managers/X/VirtualMedia/Y")["Extra"].asInt(), 1);
}

TEST(SimManagers, TheClockAnswersAsSetOrFails)
{
    RedfishService service;
    const std::string uri = "/redfish/v1/Managers/1/DateTime/";
    const std::string now = json(bodyOf(service.handle(request("GET", uri))))["DateTime"].asString();
    // The form "2024-02-29T23:59:58Z" has 20 characters: 10 for the date, the T, 8 for the time
    // and the Z. The check is fatal because back() on an empty string is undefined.
    ASSERT_EQ(now.size(), 20u) << now;
    EXPECT_EQ(now.back(), 'Z');
    std::time_t seconds = 0;
    // A leap day two seconds before midnight: a wrong leap rule or a shift by the local time zone
    // would change the date that comes back.
    ASSERT_TRUE(ManagerService::parseDateTime("2024-02-29T23:59:58Z", seconds));
    service.managers().setDateTime(seconds);
    // This GET and the next expect the very second that was set, so a clock once set must answer
    // that time and not run on.
    EXPECT_EQ(json(bodyOf(service.handle(request("GET", uri))))["DateTime"].asString(), "2024-02-29T23:59:58Z");
    service.managers().setOffsetForm(true);
    // Asked in lower case and without the trailing slash, which must reach the same clock.
    EXPECT_EQ(json(bodyOf(service.handle(request("GET", "/redfish/v1/managers/1/datetime"))))["DateTime"].asString(),
              "2024-02-29T23:59:58+00:00");
    service.managers().setClockAvailable(false);
    EXPECT_EQ(statusOf(service.handle(request("GET", uri))), 500);
    // The method is refused with 405 even while the clock is unavailable; the 500 belongs to
    // reading it.
    EXPECT_EQ(statusOf(service.handle(request("PATCH", uri, "{\"DateTime\":\"x\"}"))), 405);
    // A date without a time, an offset other than zero and plain words are all refused.
    for (const char* bad : {"2024-02-29", "2024-02-29T23:59:58+01:00", "yesterday"})
        EXPECT_FALSE(ManagerService::parseDateTime(bad, seconds)) << bad;
}

TEST(SimResources, AFolderOfIndexFilesBecomesTheTree)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("Managers/BMC"));
    // The stream is a temporary, closed at the end of the statement. The file is thus complete on
    // disk before loadResources reads it; a named stream would have to be closed first.
    std::ofstream(dir.filePath("index.json").toStdString()) << R"({"@odata.id": "/redfish/v1/"})";
    std::ofstream(dir.filePath("Managers/index.json").toStdString()) << R"({"Members": [{"@odata.id": "/redfish/v1/Managers/BMC/"}]})";
    std::ofstream(dir.filePath("Managers/BMC/index.json").toStdString()) << R"({"Id": "BMC"})";
    // A file of another name must be passed over without making the load fail.
    std::ofstream(dir.filePath("Managers/BMC/notes.txt").toStdString()) << "not a resource";
    RedfishService service;
    std::string error;
    // The folder is given with a trailing slash here and without one further down; neither may
    // disturb the URIs derived from the paths.
    ASSERT_TRUE(service.loadResources(dir.path().toStdString() + "/", error)) << error;
    EXPECT_EQ(json(bodyOf(service.handle(request("GET", "/redfish/v1/"))))["@odata.id"].asString(), "/redfish/v1/");
    EXPECT_EQ(json(bodyOf(service.handle(request("GET", "/redfish/v1/Managers/BMC/"))))["Id"].asString(), "BMC");
    const Json::Value managers = service.tree().document("/redfish/v1/Managers");
    EXPECT_EQ(managers["Members"].size(), 1u) << "the folder's managers replace the built-in ones";
    // The folder's file holds no count, so this value is added by the service.
    EXPECT_EQ(managers["Members@odata.count"].asInt(), 1);

    // A file that is no JSON object lays nothing.
    std::ofstream(dir.filePath("Managers/BMC/index.json").toStdString()) << "[1]";
    RedfishService fresh;
    EXPECT_FALSE(fresh.loadResources(dir.path().toStdString(), error));
    EXPECT_NE(error.find("Managers/BMC/index.json"), std::string::npos) << error;
    // The root's own index.json is still good, yet it is absent too: one bad file keeps the whole
    // folder out.
    EXPECT_FALSE(fresh.tree().exists("/redfish/v1/"));
    EXPECT_FALSE(fresh.loadResources(dir.filePath("missing").toStdString(), error));
}

// A published tree with managers of its own stands for them whole: the
// built-in manager, its drives and its clock answer 404 (set or not), the
// tree's managers are served, and the simulator's own providers and task
// queue stay. A tree without managers leaves the built-in ones.
TEST(SimResources, ATreeWithItsOwnManagersTakesTheirPlace)
{
    for (const char* tree : {"published-trees/drives-in-use", "published-trees/managers-without-media"}) {
        SCOPED_TRACE(tree);
        RedfishService service;
        std::string error;
        ASSERT_TRUE(service.loadResources(kavotest::fixture(tree).toStdString(), error)) << error;
        service.managers().setDateTime(1893456000);
        for (const char* gone : {"/redfish/v1/Managers/1/", "/redfish/v1/Managers/1/DateTime/",
                                 "/redfish/v1/Managers/1/VirtualMedia/", "/redfish/v1/Managers/1/VirtualMedia/1/", kDvd})
            EXPECT_EQ(statusOf(service.handle(request("GET", gone))), 404) << gone;
        EXPECT_EQ(statusOf(service.handle(request("PATCH", kDvd, R"({"Image": "http://d/b.iso"})"))), 404);
        const Json::Value managers = json(bodyOf(service.handle(request("GET", "/redfish/v1/Managers/"))));
        // Guards the loop below, which would pass without checking anything if the collection were
        // empty.
        EXPECT_GE(managers["Members"].size(), 1u);
        for (const Json::Value& manager : managers["Members"])
            EXPECT_EQ(statusOf(service.handle(request("GET", manager["@odata.id"].asString()))), 200);
        EXPECT_EQ(statusOf(service.handle(request("POST", "/redfish/v1/Providers/", provider(kToolRoot)))), 201);
        EXPECT_EQ(statusOf(service.handle(request("GET", RedfishService::TaskQueueUri))), 200);
    }

    // This folder has a root and no Managers. It loads just as well, and the built-in manager,
    // clock and drive must go on answering.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::ofstream(dir.filePath("index.json").toStdString()) << R"({"@odata.id": "/redfish/v1/"})";
    RedfishService service;
    std::string error;
    ASSERT_TRUE(service.loadResources(dir.path().toStdString(), error)) << error;
    EXPECT_EQ(statusOf(service.handle(request("GET", "/redfish/v1/Managers/1/"))), 200);
    EXPECT_EQ(statusOf(service.handle(request("GET", "/redfish/v1/Managers/1/DateTime/"))), 200);
    EXPECT_EQ(statusOf(service.handle(request("GET", kDvd))), 200);
}

TEST(SimResources, TheRestStateSetsTheManagersSwitches)
{
    RedfishService service;
    std::string error;
    // The state drives the same switches as the setters used in the tests above, so the answers
    // expected here are the same: 400 for the insertion and the "+00:00" form for the time.
    ASSERT_TRUE(service.loadState(json(R"({"virtualMedia": {"connectionLimitReached": true},
                                          "dateTime": {"value": "2023-11-05T08:09:10Z", "offsetForm": true}})"),
                                  error))
        << error;
    EXPECT_EQ(statusOf(service.handle(request("PATCH", kDvd, R"({"Image": "http://d/b.iso"})"))), 400);
    EXPECT_EQ(json(bodyOf(service.handle(request("GET", "/redfish/v1/Managers/1/DateTime"))))["DateTime"].asString(),
              "2023-11-05T08:09:10+00:00");
    // A second state on the same service that names just one member; the clock then fails although
    // a time was set before.
    ASSERT_TRUE(service.loadState(json(R"({"dateTime": {"available": false}})"), error));
    EXPECT_EQ(statusOf(service.handle(request("GET", "/redfish/v1/Managers/1/DateTime"))), 500);
    // Each text has one value of the wrong kind: a number for a flag, a word for a date, an array
    // for an object, a string for a flag. Nothing is converted, so 1 does not count as true.
    for (const char* bad : {R"({"virtualMedia": {"connectionLimitReached": 1}})", R"({"dateTime": {"value": "now"}})",
                            R"({"dateTime": []})", R"({"dateTime": {"available": "no"}})"}) {
        RedfishService fresh;
        EXPECT_FALSE(fresh.loadState(json(bad), error)) << bad;
    }
}

TEST(SimResources, TheProgramReadsAResourcesFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("tree/Managers"));
    std::ofstream(dir.filePath("tree/Managers/index.json").toStdString()) << "{broken";
    const QString program = QStringLiteral(KAVO_BINARY_DIR) + "/opt-kavo/bin/vantorsim";
    const QStringList folder{"--folder", dir.filePath("dev")};
    // The first run must end by itself with code 1 and name the reason on standard error; it is
    // never signalled.
    QProcess refused;
    refused.start(program, folder + QStringList{"--resources", dir.filePath("tree")});
    ASSERT_TRUE(refused.waitForFinished(kavotest::kSimulatorProgramWaitMs));
    EXPECT_EQ(refused.exitCode(), 1);
    EXPECT_TRUE(refused.readAllStandardError().contains("not a JSON object"));

    // An empty Members list is still a JSON object, which is enough for the folder to be taken.
    std::ofstream(dir.filePath("tree/Managers/index.json").toStdString()) << R"({"Members": []})";
    QProcess served;
    // Must stay fatal: processId() is 0 for a process that does not run, and kill with 0 signals
    // the whole process group, the test program included.
    ASSERT_TRUE(
        kavotest::startSimulatorProgram(served, folder + QStringList{"--resources", dir.filePath("tree")}, program));
    ::kill(pid_t(served.processId()), SIGTERM);
    ASSERT_TRUE(served.waitForFinished(kavotest::kSimulatorProgramWaitMs));
    // Code 0 stands for an orderly end after SIGTERM.
    EXPECT_EQ(served.exitCode(), 0);
}
