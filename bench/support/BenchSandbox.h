#pragma once
// For benchmarks that need the host's paths (/opt/kavo, /tmp, the device
// folder): run from outside, the program runs itself again inside a fresh
// host sandbox (kavo-sandbox at KAVO_SANDBOX), passing its arguments on.
#include <QByteArray>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kavobench {

inline bool inSandbox()
{
    return std::getenv("KAVO_IN_SANDBOX") != nullptr;
}

// The exit status of the same program run inside a sandbox; 1 when it
// could not be started. `asInstalled` runs it from /opt/kavo/bin, beside the
// installed files, as the program itself runs.
inline int runSelfInSandbox(int argc, char** argv, bool asInstalled = false)
{
    QTemporaryDir state;
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return 1;
    const QByteArray statePath = state.path().toLocal8Bit();
    std::vector<const char*> arguments{KAVO_SANDBOX, "--state", statePath.constData()};
    if (asInstalled)
        arguments.push_back("--as-installed");
    arguments.insert(arguments.end(), {"--", self});
    for (int i = 1; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, KAVO_SANDBOX, nullptr, nullptr, const_cast<char* const*>(arguments.data()), environ) != 0)
        return 1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The registered benchmarks over one Setup, made after the application
// object and handed out through `global` while they run.
template <class Setup>
int runBenchmarks(int& argc, char** argv, Setup*& global)
{
    Setup setup;
    global = &setup;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    global = nullptr;
    return 0;
}

// The benchmarks run inside a sandbox under a plain application object; run
// from outside, the program runs itself inside one (as installed with
// `asInstalled`).
template <class Setup>
int runWithSetup(int argc, char** argv, Setup*& global, bool asInstalled = false)
{
    if (!inSandbox())
        return runSelfInSandbox(argc, argv, asInstalled);
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv, global);
}

} // namespace kavobench
