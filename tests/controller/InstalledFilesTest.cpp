// The files the provider registration sends, as the build lays them beside
// the program: the provider document names the tool namespace with the type
// the namespace itself carries; each compressed file is a plain gzip stream
// (no name, no time) of its source; the message registries hold every
// message ID of the program; the schemas name every member of their
// namespaces with its type.
#include "RetCode.h"
#include "SandboxPaths.h"
#include "SimRedfishService.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <json/json.h>

#include <set>
#include <string>

namespace {

// The name is appended as it stands, so an empty name yields the schema directory itself, which
// the check for legacy files relies on.
QString installed(const QString& name)
{
    return kavotest::binaryDir() + "/opt-kavo/schemas/" + name;
}

QByteArray bytesOf(const QString& path)
{
    // A file that cannot be opened is recorded as a failure but does not end the test: readAll()
    // then returns no bytes, and the caller goes on with an empty array.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

Json::Value jsonOf(const QByteArray& text)
{
    Json::Value value;
    // The failure text shows the first 200 bytes of the input, enough to tell an empty file from a
    // wrong one without printing a whole registry.
    EXPECT_TRUE(Json::Reader().parse(text.toStdString(), value)) << text.left(200).toStdString();
    return value;
}

// The inflated document of an installed compressed file.
Json::Value inflated(const QString& name)
{
    std::string text;
    // Unpacking and parsing fail separately: this check names the file, while the one in jsonOf
    // shows the start of the text it was given.
    EXPECT_TRUE(sim::gunzip(bytesOf(installed(name)).toStdString(), text)) << name.toStdString();
    return jsonOf(QByteArray::fromStdString(text));
}

// The JSON Schema type a member value of a document has.
std::string schemaType(const Json::Value& value)
{
    // The number's spelling decides its type: a document value written 1 parses as an integer, one
    // written 1.0 as a real, which the schema must then call "number". Signed and unsigned
    // integers count alike.
    switch (value.type()) {
    case Json::stringValue: return "string";
    case Json::intValue:
    case Json::uintValue: return "integer";
    case Json::realValue: return "number";
    case Json::booleanValue: return "boolean";
    case Json::arrayValue: return "array";
    case Json::objectValue: return "object";
    default: return "null";
    }
}

// Every member of the document, at every depth, is named in `properties`
// with its type; records of a list are named in its "items".
void expectNamed(const Json::Value& properties, const Json::Value& document, const std::string& where)
{
    // The walk follows the document, not the schema, so a property the schema describes but the
    // document lacks passes unnoticed.
    for (const std::string& name : document.getMemberNames()) {
        const std::string path = where + name;
        // A fatal assertion leaves just this call: the remaining members of this object are
        // skipped, while the callers up the recursion carry on with theirs. It also keeps the
        // lookup below from comparing against a null entry.
        ASSERT_TRUE(properties.isMember(name)) << path << " is not in the schema";
        const Json::Value& member = properties[name];
        EXPECT_EQ(member["type"].asString(), schemaType(document[name])) << path;
        if (document[name].isObject())
            expectNamed(member["properties"], document[name], path + "/");
        // Record 0 stands for the whole list, so a document has to show each member it wants
        // checked in its first record. An empty list is checked for the type "array" alone. Paths
        // read like "ComponentInventory[]/ComponentName".
        if (document[name].isArray() && !document[name].empty() && document[name][0].isObject())
            expectNamed(member["items"]["properties"], document[name][0], path + "[]/");
        // Of the plain lists, those that start with a string have their item type compared; lists
        // of numbers or booleans stop at the "array" check above.
        if (document[name].isArray() && !document[name].empty() && document[name][0].isString()) {
            EXPECT_EQ(member["items"]["type"].asString(), "string") << path;
        }
    }
}

// The properties of a schema's one definition.
Json::Value propertiesOf(const Json::Value& schema)
{
    // The schema's top level merely points at its definition. The prefix "#/definitions/" is 14
    // characters long, so "#/definitions/KAVO" leaves "KAVO" as the key to look up.
    const std::string ref = schema["$ref"].asString();
    EXPECT_EQ(ref.rfind("#/definitions/", 0), 0u);
    return schema["definitions"][ref.substr(14)]["properties"];
}

} // namespace

TEST(InstalledFiles, TheProviderNamesTheToolNamespaceWithItsOwnType)
{
    const Json::Value provider = jsonOf(bytesOf(installed("KAVOProvider_Vrel10.json")));
    const Json::Value tool = jsonOf(bytesOf(installed("KAVO.json")));
    EXPECT_FALSE(provider["Name"].asString().empty());
    EXPECT_FALSE(provider["Description"].asString().empty());
    // The checks below read entry 0, so any other number of resources ends the test here.
    ASSERT_EQ(provider["Resources"].size(), 1u);
    EXPECT_EQ(provider["Resources"][0]["href"].asString(), "/redfish/v1/systems/1/zorbkavo/");
    EXPECT_EQ(provider["Resources"][0]["Type"], tool["@odata.type"]);
    // Two missing types would compare equal as nulls on the line above; this check rules that out.
    EXPECT_FALSE(tool["@odata.type"].asString().empty());
}

TEST(InstalledFiles, EachCompressedFileIsAPlainGzipStreamOfItsSource)
{
    const struct
    {
        const char* installed;
        const char* source;
    } files[] = {
        {"KAVORegistryEN_Redfish_zipped.json.gz", "schemas/KAVORegistryEN_Redfish.json"},
        {"KAVORegistryJP_Redfish_zipped.json.gz", "compressed/KAVORegistryJP_Redfish.json"},
        {"KAVOSchema_Redfish_zipped.json.gz", "compressed/KAVOSchema_Redfish.json"},
        {"KAVOSettingsSchema_Redfish_zipped.json.gz", "compressed/KAVOSettingsSchema_Redfish.json"},
        {"KAVOTasksettings_Redfish_zipped.json.gz", "compressed/KAVOTasksettings_Redfish.json"},
        {"KAVOSystemInventorySchema_Redfish_zipped.json.gz", "compressed/KAVOSystemInventorySchema_Redfish.json"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.installed);
        const QByteArray stream = bytesOf(installed(f.installed));
        // The fixed part of a gzip header is 10 bytes. The first 8 are compared below; the last
        // two, which describe the compression level and the operating system, may differ between
        // build machines.
        ASSERT_GE(stream.size(), 10);
        // ID1 ID2, deflate, no flags (so no file name), modification time 0.
        EXPECT_EQ(stream.left(8).toHex(), "1f8b080000000000");
        std::string text;
        ASSERT_TRUE(sim::gunzip(stream.toStdString(), text));
        // The comparison is byte for byte, so even a change of white space between the source and
        // the packed text fails.
        EXPECT_EQ(QByteArray::fromStdString(text), bytesOf(kavotest::sourceDir() + "/resources/" + f.source));
        EXPECT_TRUE(jsonOf(QByteArray::fromStdString(text)).isObject());
    }
    // Servers before Vrel10 are refused at start: no legacy form ships.
    EXPECT_EQ(QDir(installed("")).entryList({"*Legacy*", "KAVOProvider.json"}), QStringList());
}

TEST(InstalledFiles, TheRegistriesHoldEveryMessageIdOfTheProgram)
{
    const Json::Value english = jsonOf(bytesOf(installed("KAVORegistryEN_Redfish.json")));
    EXPECT_EQ(inflated("KAVORegistryEN_Redfish_zipped.json.gz"), english) << "the report reads what is registered";
    const Json::Value japanese = inflated("KAVORegistryJP_Redfish_zipped.json.gz");
    std::set<std::string> ids;
    // The loop probes a range of numbers instead of naming codes, and numbers without a message ID
    // answer an empty string. A code above 200 would be missed here, and its registry entry would
    // then fail the set comparison below, so the range has to grow with the codes.
    for (int code = -5; code <= 200; ++code) {
        const QString id = convertRetCodeToMessageID(RetCode(code));
        if (!id.isEmpty())
            ids.insert(id.toStdString());
    }
    // A lower bound on the IDs found, so that a conversion answering almost nothing cannot pass
    // against an equally thin registry.
    ASSERT_GT(ids.size(), 60u);
    static const QRegularExpression placeholder("%([1-9])");
    for (const Json::Value* registry : {&english, &japanese}) {
        SCOPED_TRACE((*registry)["Language"].asString());
        EXPECT_EQ((*registry)["RegistryPrefix"].asString(), "KAVO");
        EXPECT_EQ((*registry)["RegistryVersion"].asString(), "2.4.0");
        const Json::Value& messages = (*registry)["Messages"];
        const std::vector<std::string> names = messages.getMemberNames();
        // Equal sets work both ways: an ID without an entry fails, and so does an entry whose ID
        // no code yields.
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), ids);
        for (const std::string& id : ids) {
            SCOPED_TRACE(id);
            const Json::Value& entry = messages[id];
            ASSERT_TRUE(entry["Message"].isString());
            EXPECT_FALSE(entry["Message"].asString().empty());
            EXPECT_FALSE(entry["Resolution"].asString().empty());
            EXPECT_TRUE(std::set<std::string>({"OK", "Warning", "Critical"}).count(entry["Severity"].asString()));
            // The argument count is what the message's placeholders ask for.
            int highest = 0;
            auto matches = placeholder.globalMatch(QString::fromStdString(entry["Message"].asString()));
            while (matches.hasNext())
                highest = std::max(highest, matches.next().captured(1).toInt());
            // The highest placeholder counts, not how many there are: "%1 of %2" needs 2
            // arguments, and so does a message that uses "%2" alone. Placeholders have one digit,
            // so nine is the limit.
            EXPECT_EQ(entry["NumberOfArgs"].asInt(), highest);
            // A message without placeholders may leave ParamTypes out, since the default is an
            // empty list of size 0.
            EXPECT_EQ(int(entry.get("ParamTypes", Json::Value(Json::arrayValue)).size()), highest);
        }
    }
    EXPECT_EQ(english["Language"].asString(), "en");
    EXPECT_EQ(japanese["Language"].asString(), "ja");
}

TEST(InstalledFiles, TheSchemasNameEveryMemberOfTheDefaultDocuments)
{
    const struct
    {
        const char* schema;
        const char* document;
        const char* title;
    } namespaces[] = {
        {"KAVOSchema_Redfish_zipped.json.gz", "KAVO.json", "#KAVO.v2_4_0.KAVO"},
        {"KAVOSettingsSchema_Redfish_zipped.json.gz", "KAVOSettings_Vrel10.json", "#KAVOSettings.v2_4_0.KAVOSettings"},
        {"KAVOTasksettings_Redfish_zipped.json.gz", "KAVOTasksettings.json",
         "#KAVOTaskSettings.v2_4_0.KAVOTaskSettings"},
    };
    for (const auto& n : namespaces) {
        SCOPED_TRACE(n.schema);
        const Json::Value schema = inflated(n.schema);
        EXPECT_EQ(schema["title"].asString(), n.title);
        // A missing member ends expectNamed, not this loop, so one run reports on all three
        // namespaces.
        expectNamed(propertiesOf(schema), jsonOf(bytesOf(installed(n.document))), "");
    }
}

TEST(InstalledFiles, TheSystemInventorySchemaNamesItsMembers)
{
    // The namespace has no default document; these are the members the
    // engine adapter writes and the report reads, with one record each.
    const Json::Value inventory = jsonOf(R"({
        "@odata.id": "/redfish/v1/Systems/1/zorbkavo/systeminventory/", "@odata.context": "/redfish/v1/$metadata#kavo.kavo/",
        "ComponentCount": 1, "FirmwareComponentCount": 0, "SoftwareAndDriverComponentCount": 1,
        "HasFailedDependencies": false, "HasOmittedComponents": false, "RebootRequiredAfterDeploy": true,
        "IsInstallerSuccess": true, "NodeStatus": "ReadyToDeploy", "FailedComponents": ["a.vib"],
        "ComponentInventory": [{"ComponentName": "n", "ComponentFileName": "f", "ComponentType": "driver",
            "VersionInBaseline": "2", "InstalledVersion": "1", "PreviousInstalledVersion": "0",
            "DeploymentResult": "Success", "RebootRequired": false, "ReasonForFailedDependency": ""}],
        "FailedDependencyComponents": [{"ComponentFileName": "f", "ReasonForFailedDependency": "libx,liby"}],
        "FailedDependencyVerificationFailedComponents": [{"ComponentFileName": "f"}]
    })");
    const Json::Value schema = inflated("KAVOSystemInventorySchema_Redfish_zipped.json.gz");
    EXPECT_EQ(schema["title"].asString(), "#KAVOSystemInventory.v2_4_0.KAVOSystemInventory");
    // Each list in the sample has an entry because expectNamed looks into "items" only when there
    // is a first element to compare.
    expectNamed(propertiesOf(schema), inventory, "");
}
