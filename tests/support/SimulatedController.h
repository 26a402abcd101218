#pragma once
// The controller simulator in this process as a case sees it: started at
// the host's own device names with its services, its pages laid out and
// read back, answers scripted, the manager's edits planted, and the HTTP
// journal read as "METHOD uri" lines with their bodies, either whole or
// since the case's mark.
#include "ControllerPages.h"
#include "SimServices.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kavotest {

// One request as sent.
struct Sent
{
    std::string call;   // "GET /uri"
    Json::Value body;   // null without one
};

class SimulatedController
{
public:
    SimulatedController() = default;
    SimulatedController(const SimulatedController&) = delete;
    SimulatedController& operator=(const SimulatedController&) = delete;
    ~SimulatedController() { stop(); }

    // (Re)starts the simulator with `options`; the services and the
    // journal start afresh.
    bool start(const vantorsim::Options& options = vantorsim::Options())
    {
        stop();
        m_services.reset();
        m_controller.reset(new vantorsim::Controller(options));
        m_services.reset(new vantorsim::Services(*m_controller));
        m_mark = 0;
        return m_controller->start();
    }
    void stop()
    {
        if (m_controller)
            m_controller->stop();
    }

    vantorsim::Controller& controller() { return *m_controller; }
    vantorsim::Services& services() { return *m_services; }
    sim::RedfishService& redfish() { return m_services->redfish; }

    // ---- Laying out ----------------------------------------------------------------
    // The tool's provider (and with `manager` the manager's) names its roots.
    void registerProviders(bool manager = false, const std::string& toolRoot = kToolRoot)
    {
        redfish().addProvider(json("{\"Resources\":[{\"href\":\"" + toolRoot + "\",\"Type\":\"KAVO.v2_4_0\"}]}"));
        if (manager)
            redfish().addProvider(json(std::string("{\"Resources\":[{\"href\":\"") + kManagerRoot + "\"}]}"));
    }
    // The controller's clock standing still at kNow, a tool page owned by
    // the OS administrator and settings that pass their check.
    void layOutValidPages()
    {
        redfish().managers().setDateTime(kNowSeconds);
        setPage(kTool, tool("OS Administrator"));
        setPage(kSettings, kValidSettings);
    }

    void setPage(const char* uri, const std::string& text) { redfish().namespaces().setPage(uri, json(text)); }
    Json::Value page(const char* uri) { return redfish().namespaces().page(uri); }
    void setManager(const std::string& document) { setPage(kServer, document); }
    void removeManager() { redfish().namespaces().removePage(kServer); }

    // `times` answers (-1: for ever) after `through` matching requests
    // served as usual.
    void script(const std::string& method, const std::string& uri, int status, const std::string& body = "{}",
                int times = 1, int through = 0)
    {
        sim::RedfishService::Scripted answer;
        answer.status = status;
        answer.body = body;
        answer.times = times;
        answer.through = through;
        redfish().script(method, uri, answer);
    }
    // A scripted answer after `through` matching requests went through.
    void scriptAfter(const std::string& method, const std::string& uri, int through, int status, int times = 3)
    {
        script(method, uri, status, "{}", times, through);
    }
    // After the n-th answered request of that method and URI the manager's
    // page takes `document` (merged, or replacing it; a null replacement
    // removes it).
    void managerEditsAfter(const std::string& method, const std::string& uri, int n, const std::string& document,
                           bool merge = true)
    {
        redfish().edits().add({method, uri, n, kServer, document.empty() ? Json::Value() : json(document), merge});
    }

    // ---- The journal -----------------------------------------------------------------
    std::vector<sim::RedfishService::HttpRecord> requests() { return redfish().journal(); }

    // From here on the "since the mark" reads begin; a case that never
    // marks reads the whole journal.
    void mark() { m_mark = requests().size(); }

    // The requests as "METHOD URI", oldest first, from the n-th on.
    std::vector<std::string> calls(size_t from)
    {
        std::vector<std::string> lines;
        const auto journal = requests();
        for (size_t i = from; i < journal.size(); ++i)
            lines.push_back(journal[i].method + " " + journal[i].uri);
        return lines;
    }
    std::vector<std::string> calls() { return calls(m_mark); }

    // The requests since the mark, with their bodies.
    std::vector<Sent> sent()
    {
        std::vector<Sent> out;
        const auto all = requests();
        for (size_t i = m_mark; i < all.size(); ++i)
            out.push_back({all[i].method + " " + all[i].uri, all[i].body.empty() ? Json::Value() : json(all[i].body)});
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

    // The body of the only request of that method, parsed; null when there
    // is not exactly one.
    Json::Value onlyBody(const std::string& method)
    {
        Json::Value body;
        int n = 0;
        for (const auto& r : requests())
            if (r.method == method && ++n == 1)
                body = json(r.body);
        return n == 1 ? body : Json::Value();
    }
    // The body of the last request of that call since the mark; null when none.
    Json::Value lastBody(const std::string& call)
    {
        Json::Value body;
        for (const Sent& s : sent())
            if (s.call == call)
                body = s.body;
        return body;
    }
    // The member each PATCH of the settings since the mark carried, in order.
    std::vector<std::string> settingsPatches()
    {
        std::vector<std::string> members;
        for (const Sent& s : sent())
            if (s.call == "PATCH " + std::string(kSettings))
                for (const std::string& member : s.body.getMemberNames())
                    members.push_back(member);
        return members;
    }

private:
    std::unique_ptr<vantorsim::Controller> m_controller;   // null until started
    std::unique_ptr<vantorsim::Services> m_services;       // registered on m_controller, dropped first
    size_t m_mark = 0;                                      // journal length at the case's mark
};

} // namespace kavotest
