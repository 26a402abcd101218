#pragma once
// The requests a measured form sent, read back from the simulator's Redfish
// journal, and the same requests sent straight through the bare client: the
// baseline of the benchmarks that weigh a road over its requests.
#include "BenchAlternate.h"

#include "CRedfishLib.h"
#include "GlobalConstants.h"
#include "SimRedfishService.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace kavobench {

struct Request
{
    QString operation;
    QString uri;
    QString body;
};

// The journal's entries from `from` on, as the client's operations.
inline std::vector<Request> journalledSince(const sim::RedfishService& redfish, size_t from)
{
    std::vector<Request> requests;
    const auto all = redfish.journal();
    for (size_t k = from; k < all.size(); ++k) {
        const QString method = QString::fromStdString(all[k].method);
        const QString operation = method == "GET" ? REST_GET : method == "PATCH" ? REST_PATCH : REST_PUT;
        requests.push_back({operation, QString::fromStdString(all[k].uri), QString::fromStdString(all[k].body)});
    }
    return requests;
}

// Sends them back to back; true when every answer was a success (0).
inline bool sendAll(CRedfishLib& client, const std::vector<Request>& requests)
{
    bool ok = true;
    for (const Request& r : requests) {
        QByteArray out;
        ok = client.executeRedfishCall(r.operation, r.uri, r.body, out, 0) == 0 && ok;
    }
    return ok;
}

// Alternates `measured` against `baseline` followed by `requests` sent
// straight through the client (their answers are the measured form's, not
// judged), `reset` after each form; skips with `missing` when fewer than
// `atLeast` requests were journalled.
inline void againstItsRequests(benchmark::State& state, const std::vector<Request>& requests, size_t atLeast,
                               const char* missing, const std::function<bool()>& baseline,
                               const std::function<bool()>& measured, const std::function<void()>& reset)
{
    if (requests.size() < atLeast) {
        state.SkipWithError(missing);
        return;
    }
    state.counters["requests"] = double(requests.size());
    CRedfishLib client(QString(), QString(), true);
    alternate(
        state,
        [&] {
            const bool ran = baseline();
            sendAll(client, requests);
            return ran;
        },
        measured, reset);
}

} // namespace kavobench
