#pragma once
// The in-process simulator with the tool's provider, and the REST adapter
// and namespace interface on it, for benchmarks that run inside a host
// sandbox; the journals are off so that a long run does not grow them.
#include "CToviAdapter.h"
#include "CToviInterface.h"
#include "SimController.h"
#include "SimServices.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <json/json.h>

#include <memory>

namespace kavobench {

// A page from JSON text; null for text that does not parse.
inline Json::Value parsed(const QByteArray& text)
{
    Json::Value value;
    Json::Reader().parse(text.toStdString(), value);
    return value;
}

// An installed default document of /opt/kavo/schemas; null when unreadable.
inline Json::Value installedPage(const char* file)
{
    QFile in(QStringLiteral("/opt/kavo/schemas/") + QLatin1String(file));
    return in.open(QIODevice::ReadOnly) ? parsed(in.readAll()) : Json::Value();
}

struct Controller
{
    Controller()
    {
        services.reset(new vantorsim::Services(sim));
        sim.journal().setRecording(false);
        services->blobs.journal().setRecording(false);
        services->redfish.setRecording(false);
        sim.start();
        services->redfish.addProviderNaming({"/redfish/v1/systems/1/zorbkavo/"});
        adapter.reset(new CToviAdapter(QStringLiteral("/opt/kavo/bin"), false, true));
        tovi.reset(new CToviInterface(*adapter, false));
    }
    vantorsim::Controller sim;   // at the host's device names
    std::unique_ptr<vantorsim::Services> services;
    std::unique_ptr<CToviAdapter> adapter;
    std::unique_ptr<CToviInterface> tovi;
};

} // namespace kavobench
