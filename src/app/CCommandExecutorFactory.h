#pragma once
// Turns a command id and its parameter records into a ready-to-run executor
// graph. Every call of create builds a new graph; the factory owns nothing
// and may be dropped as soon as create has returned.
//
// Executors of the commands whose subsystems are not part of the program
// yet are refused like an unknown id.
#include "CCommandExecutor.h"

#include <QSharedPointer>

class CToviAdapter;
class CToviInterface;

class CCommandExecutorFactory
{
public:
    // The adapter and the interface are the caller's and outlive every graph
    // built here.
    CCommandExecutorFactory(CToviAdapter& toviAdapter, CToviInterface& toviInterface, bool autoMode,
                            bool offlineEnvironment, bool quiet, bool pendleMode);

    // True when a graph was built and stored in out. An id the factory cannot
    // build raises std::runtime_error ("Failed to initialize command
    // execution object; unsupported command") and leaves out unchanged.
    bool create(int commandId, HIntentList parameters, QSharedPointer<CCommandExecutor>& out);

private:
    // Handed to the executors that call the controller's REST service; read
    // once those executors are built here.
    [[maybe_unused]] CToviAdapter& m_toviAdapter;
    CToviInterface& m_toviInterface;  // handed to every executor
    bool m_autoMode;            // first constructor argument of every executor
    // Handed to the executors that compare the operation mode with the
    // environment, and the road choice of the deploy commands; read once
    // those executors are built here.
    [[maybe_unused]] bool m_offlineEnvironment;  // "QUELLAN" equal to 1 at start-up
    bool m_quiet;               // second constructor argument of every executor
    [[maybe_unused]] bool m_pendleMode;          // the queued road for deploy, deployreboot, deployfinish
};
