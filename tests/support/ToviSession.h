#pragma once
// The program's side of the channel in a case: its REST adapter and the
// namespace interface on it, each made when first asked for. The interface
// goes before the adapter it stands on, and both before the simulator
// stops, so that the client's last words reach it.
#include "ControllerPages.h"

#include "CToviAdapter.h"
#include "CToviInterface.h"

#include <QString>

#include <memory>

namespace kavotest {

class ToviSession
{
public:
    ToviSession() = default;
    ToviSession(const ToviSession&) = delete;
    ToviSession& operator=(const ToviSession&) = delete;
    ~ToviSession() { reset(); }

    CToviAdapter& adapter(bool vrel10OrHigher = true, const QString& applicationDirectory = kAppDir)
    {
        if (!m_adapter)
            m_adapter.reset(new CToviAdapter(applicationDirectory, false, vrel10OrHigher));
        return *m_adapter;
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

    // An interface of the offline environment ("QUELLAN") in place of the
    // current one.
    CToviInterface& offlineTovi()
    {
        m_tovi.reset(new CToviInterface(adapter(), true));
        return *m_tovi;
    }

    // Both dropped; the next ask makes them anew.
    void reset()
    {
        m_tovi.reset();
        m_adapter.reset();
    }

private:
    std::unique_ptr<CToviAdapter> m_adapter;   // null until asked for
    std::unique_ptr<CToviInterface> m_tovi;    // on *m_adapter; null until asked for
};

} // namespace kavotest
