#pragma once
// The namespace interface on the REST adapter against the controller
// simulator: the tool's and the manager's roots are named, every namespace's
// page can be laid out, and the requests sent since a mark are read from the
// HTTP journal as "METHOD uri" lines with their bodies.
#include "ToviFixture.h"

#include "CToviInterface.h"

#include <cstdint>
#include <stdexcept>

namespace kavotest {

class InterfaceFixture : public ToviFixture
{
protected:
    // Page URIs as the adapter sends them (Vrel10 and later).
    static constexpr const char* kTool = "/redfish/v1/systems/1/zorbkavo/";
    static constexpr const char* kSettings = "/redfish/v1/systems/1/zorbkavo/settings/";
    static constexpr const char* kInventory = "/redfish/v1/systems/1/zorbkavo/systeminventory/";
    static constexpr const char* kTaskSettings = "/redfish/v1/systems/1/zorbkavo/tasksettings/";
    static constexpr const char* kServer = "/redfish/v1/systems/1/zorbserversettings/firmwaredriverbaselinesettings/";
    static constexpr const char* kManagerTasks = "/redfish/v1/systems/1/zorbserversettings/tasksettings/";
    static constexpr const char* kQueue = "/redfish/v1/updateService/updatetaskqueue/";
    static constexpr const char* kExpandedQueue = "/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.";

    // A settings document that passes its check.
    static constexpr const char* kValidSettings = R"({"RequestStatus":"Idle","MessageID":"","UriBaseline":"None",
        "AdditionalBaseline":"None","OperationMode":"Online","RebootAllowed":false,"StageRetryCount":3,
        "EnableVantorQueuedUpdates":false,
        "RebootOptions":{"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":""}})";
    // The same with a "Schedule".
    static constexpr const char* kScheduledSettings = R"({"RequestStatus":"Idle","MessageID":"","UriBaseline":"None",
        "AdditionalBaseline":"None","OperationMode":"Online","RebootAllowed":false,
        "RebootOptions":{"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":""},
        "Schedule":{"DateTime":"2030-01-01T00:00:00Z","ScheduleOptions":"StageImmediately","ScheduleStatus":"Idle"}})";
    static constexpr const char* kValidTool = R"({"@odata.type":"#KAVO.v2_4_0.KAVO","Mode":"OnDemand",
        "PollingIntervalInMinutes":60,"StagingDirectory":"/var/tmp/kavo/stagingdirectory",
        "OperationRequestor":"OS Administrator","IsSelfUpdate":false})";

    // One request as sent.
    struct Sent
    {
        std::string call;   // "GET /uri"
        Json::Value body;   // null without one
    };

    void SetUp() override
    {
        ToviFixture::SetUp();
        registerProviders(true);
    }

    void TearDown() override
    {
        m_tovi.reset();
        ToviFixture::TearDown();
    }

    CToviInterface& tovi(bool vrel10OrHigher = true)
    {
        if (!m_tovi)
            m_tovi.reset(new CToviInterface(adapter(vrel10OrHigher), false));
        return *m_tovi;
    }

    // A new interface on the same adapter.
    CToviInterface& freshTovi()
    {
        m_tovi.reset();
        return tovi(m_adapter ? m_adapter->isVrel10OrHigher() : true);
    }

    void setPage(const char* uri, const std::string& text) { redfish().namespaces().setPage(uri, json(text)); }
    Json::Value page(const char* uri) { return redfish().namespaces().page(uri); }

    void mark() { m_mark = requests().size(); }
    // The requests since the last mark.
    std::vector<Sent> sent()
    {
        std::vector<Sent> out;
        const auto all = requests();
        for (size_t i = m_mark; i < all.size(); ++i)
            out.push_back({all[i].method + " " + all[i].uri, all[i].body.empty() ? Json::Value() : json(all[i].body)});
        return out;
    }
    std::vector<std::string> calls()
    {
        std::vector<std::string> out;
        for (const Sent& s : sent())
            out.push_back(s.call);
        return out;
    }
    // The writes (every request but a GET) as "METHOD uri": since the mark,
    // or within the journal's [from, to) (a run's window).
    std::vector<std::string> writes() { return writesIn(m_mark, SIZE_MAX); }
    std::vector<std::string> writesIn(size_t from, size_t to)
    {
        std::vector<std::string> out;
        const auto journal = requests();
        for (size_t i = from; i < to && i < journal.size(); ++i)
            if (journal[i].method != "GET")
                out.push_back(journal[i].method + " " + journal[i].uri);
        return out;
    }

    // The text a call raised; "" when it raised nothing.
    template <class Call>
    static std::string raised(Call call)
    {
        try {
            call();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return std::string();
    }

    std::unique_ptr<CToviInterface> m_tovi;
    size_t m_mark = 0;
};

} // namespace kavotest
