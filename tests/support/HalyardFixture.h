#pragma once
// The namespace interface meeting the infrastructure manager in the
// simulator: the tool, settings and manager pages laid out per case, the
// controller's clock standing still, edits the manager makes between two of
// the program's requests, and the PATCHes of the settings read back as the
// members they carried.
#include "InterfaceFixture.h"

#include <string>
#include <vector>

namespace kavotest {

class HalyardFixture : public InterfaceFixture
{
protected:
    static constexpr const char* kNow = "2024-05-14T10:20:30Z";   // the controller's clock
    static constexpr const char* kDateTime = "/redfish/v1/Managers/1/DateTime/";

    void SetUp() override
    {
        InterfaceFixture::SetUp();
        redfish().managers().setDateTime(1715682030);
        setPage(kTool, tool("OS Administrator"));
        setPage(kSettings, kValidSettings);
    }

    // A tool page that passes its check, owned by `requestor`.
    static std::string tool(const std::string& requestor)
    {
        Json::Value page = json(kValidTool);
        page["OperationRequestor"] = requestor;
        return text(page);
    }

    // The valid settings with members changed (a JSON object text).
    static std::string settings(const std::string& changes)
    {
        Json::Value page = json(kValidSettings);
        const Json::Value change = json(changes);
        for (const std::string& member : change.getMemberNames())
            page[member] = change[member];
        return text(page);
    }

    static std::string text(const Json::Value& value)
    {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        return Json::writeString(builder, value);
    }

    void setManager(const std::string& document) { setPage(kServer, document); }
    void removeManager() { redfish().namespaces().removePage(kServer); }

    // An interface of the offline environment ("QUELLAN") in place of the
    // fixture's one.
    CToviInterface& offlineTovi()
    {
        m_tovi.reset(new CToviInterface(adapter(), true));
        return *m_tovi;
    }

    // After the n-th answered request of that method and URI the manager's
    // page takes `document` (merged, or replacing it; a null replacement
    // removes it).
    void managerEditsAfter(const std::string& method, const std::string& uri, int n, const std::string& document,
                           bool merge = true)
    {
        redfish().edits().add({method, uri, n, kServer, document.empty() ? Json::Value() : json(document), merge});
    }

    // A scripted answer after `through` matching requests went through.
    void scriptAfter(const std::string& method, const std::string& uri, int through, int status, int times = 3)
    {
        sim::RedfishService::Scripted answer{status, "{}", {}, times};
        answer.through = through;
        redfish().script(method, uri, answer);
    }

    // The member each PATCH of the settings since the mark carried, in order.
    std::vector<std::string> settingsPatches()
    {
        std::vector<std::string> members;
        for (const Sent& s : sent()) {
            if (s.call == "PATCH " + std::string(kSettings))
                for (const std::string& member : s.body.getMemberNames())
                    members.push_back(member);
        }
        return members;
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
};

} // namespace kavotest
