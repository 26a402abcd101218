#pragma once
// Where a test finds the tree it was built from, and how it runs a command in
// a fresh host sandbox (tests/host/kavo-sandbox.in).
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kavotest {

QString sourceDir();
QString binaryDir();
// A file under tests/fixtures/.
QString fixture(const QString& relative);
// True inside a host sandbox; tests that touch host paths assert it first.
bool inSandbox();

struct SandboxRun
{
    int exitCode = -1;   // -1 when it could not run or timed out
    QByteArray out;
    QByteArray err;
};

// Runs `command` in a fresh sandbox whose writable folders are kept in
// `stateDir` (the caller lays out files there before and reads them after).
// `options` are further kavo-sandbox options (--env, --no-libcrypto ...).
SandboxRun runInSandbox(const QStringList& command, const QString& stateDir,
                        const QStringList& options = {}, int timeoutMs = 60000,
                        const QByteArray& input = {});

} // namespace kavotest

// For test bodies that must never touch this machine's real host paths.
#define KAVO_REQUIRE_SANDBOX() \
    ASSERT_TRUE(kavotest::inSandbox()) << "this test must run inside the host sandbox"
