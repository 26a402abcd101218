// Process-wide debug print state. Not locked: it is off in this program, and
// a process that switches it on does so once at start.
#include "DebugPrint.h"

#include "TextHelpers.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Formats debug messages and appends them, stamped with UTC time, to a log file that is opened
// when the first message is written. One shared state holds the names, levels and open stream, and
// the first call to most entry points fills it from environment variables whose names start with
// the application id. Printing stays off until _DebugPrintInitialize switches it on, and
// _DebugPrintTerminate closes the file and restores the defaults so that a later call reads the
// environment again. Levels are tested only by _DebugPrintEnabled, so the print functions
// themselves write at any level once printing is on.
const char* const kDefaultAppId = "ZORBE";
const char* const kDefaultLogFile = "/tmp/server.debug.log";
const char* const kDefaultHeading = "Debug Log";

struct DebugState
{
    char appId[64];          // names the environment variables and the line prefix
    char defaultLog[4096];   // the log file used when no variable names one
    char heading[256];       // the banner's title
    char logFile[4096];      // the file in use; empty: output dropped
    FILE* file = nullptr;    // open log file, opened at the first line
    bool enabled = false;    // off until _DebugPrintInitialize
    int maxLevel[64] = {};   // per-category maximum level
    bool toDebugger = true;  // no effect on this platform
    bool needsInit = true;   // initialisation runs at the first call
};

DebugState& state()
{
    // The character arrays have no initialisers of their own, so the lambda gives each one a
    // terminated text before first use.
    static DebugState s = [] {
        DebugState d;
        snprintf(d.appId, sizeof d.appId, "%s", kDefaultAppId);
        snprintf(d.defaultLog, sizeof d.defaultLog, "%s", kDefaultLogFile);
        snprintf(d.heading, sizeof d.heading, "%s", kDefaultHeading);
        d.logFile[0] = 0;
        return d;
    }();
    return s;
}

// Accepts a number or a word judged by its first letter, in either case: "warning" gives 4.
// Missing or unknown text gives 15, which lets every level through.
int levelFromText(const char* text)
{
    if (!text)
        return 15;
    if (isdigit((unsigned char)text[0]))
        return atoi(text);
    switch (toupper((unsigned char)text[0])) {
    case 'E': return 2;
    case 'W': return 4;
    case 'T': return 6;
    case 'I': return 8;
    case 'S': return 10;
    default: return 15;
    }
}

void initialize()
{
    DebugState& s = state();
    s.needsInit = false;
    char name[128];
    snprintf(name, sizeof name, "%sDEBUGLOG", s.appId);
    const char* log = getenv(name);
    if (log && (!strcasecmp(log, "none") || !strcasecmp(log, "nul") || !strcasecmp(log, "null")
                || !strcasecmp(log, "/dev/null"))) {
        s.logFile[0] = 0;
        s.enabled = false;
    } else {
        // A variable set to empty text leaves logFile empty while enabled stays as it was; openLog
        // then drops the output.
        snprintf(s.logFile, sizeof s.logFile, "%s", log ? log : s.defaultLog);
    }
    snprintf(name, sizeof name, "%sDEBUGLEVEL", s.appId);
    // The mask keeps the result within 0 to 15, so "20" becomes 4.
    int level = levelFromText(getenv(name)) & 0xF;
    for (int& m : s.maxLevel)
        m = level;
}

void ensureInit()
{
    if (state().needsInit)
        initialize();
}

// The default log has a fixed name in /tmp: it is never followed through a
// symbolic link, and only a plain file is appended to.
FILE* openAppending(const char* name)
{
    int fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    struct stat info;
    // After a successful fdopen the stream owns the descriptor, and fclose releases both;
    // otherwise it is closed here.
    FILE* file = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? fdopen(fd, "a") : nullptr;
    if (!file)
        close(fd);
    return file;
}

bool openLog()
{
    DebugState& s = state();
    if (s.file)
        return true;
    if (!s.logFile[0])
        return false;
    s.file = openAppending(s.logFile);
    if (!s.file) {
        fprintf(stderr, "Failed to open log file: %s\n", s.logFile);
        // Clearing the name stops further attempts, so the failure is reported once and later
        // messages are dropped until the next initialisation.
        s.logFile[0] = 0;
        return false;
    }
    char dashes[81];
    memset(dashes, '-', 79);
    dashes[79] = '\n';
    dashes[80] = 0;
    time_t now = time(nullptr);
    char when[64];
    ctime_r(&now, when);
    // ctime_r ends its text with a newline, which adds a blank line before the closing dashes.
    fprintf(s.file, "%s\n\t\t%s\n\n\t\t%s\n%s\n", dashes, s.heading, when, dashes);
    return true;
}

} // namespace

extern "C" void _DebugPrintTerminate(void)
{
    DebugState& s = state();
    // Nothing has been opened or changed by an initialisation yet, so there is nothing to undo.
    if (s.needsInit)
        return;
    if (s.file) {
        fputc('\n', s.file);
        fclose(s.file);
        s.file = nullptr;
    }
    s.enabled = false;
    snprintf(s.appId, sizeof s.appId, "%s", kDefaultAppId);
    snprintf(s.defaultLog, sizeof s.defaultLog, "%s", kDefaultLogFile);
    snprintf(s.heading, sizeof s.heading, "%s", kDefaultHeading);
    s.toDebugger = true;
    s.needsInit = true;
}

extern "C" void _DebugPrintInitialize(const char* appId, const char* logFileName, const char* heading)
{
    _DebugPrintTerminate();
    DebugState& s = state();
    s.enabled = true;
    if (appId)
        snprintf(s.appId, sizeof s.appId, "%s", appId);
    if (logFileName)
        snprintf(s.defaultLog, sizeof s.defaultLog, "%s", logFileName);
    if (heading)
        snprintf(s.heading, sizeof s.heading, "%s", heading);
    // Must follow the copies above, because it builds the variable names from appId and falls back
    // to defaultLog. It may also clear enabled again when the log variable says "none".
    initialize();
}

extern "C" int _DebugPrintEnabled(int level)
{
    ensureInit();
    const DebugState& s = state();
    // For level 0x304 the category is 3 and the level 4, so it passes when maxLevel[3] is at least
    // 4.
    return s.enabled && (level & 0xF) <= s.maxLevel[(level >> 8) & 0x3F];
}

extern "C" int _DebugPrintSetMaxLevel(int category, int level)
{
    ensureInit();
    DebugState& s = state();
    // Tested before the shift, since -1 would otherwise select category 63.
    if (category == -1) {
        for (int& m : s.maxLevel)
            m = level;
        return 0;
    }
    int& slot = s.maxLevel[(category >> 8) & 0x3F];
    int previous = slot;
    slot = level;
    return previous;
}

extern "C" void _DebugPrintDisableDebuggerOutput(void)
{
    ensureInit();
    state().toDebugger = false;
}

extern "C" void _DebugPrintV(const char* format, va_list arguments)
{
    ensureInit();
    DebugState& s = state();
    if (!s.enabled)
        return;
    char message[1023];
    size_t used = 0;
    bool customId = strcmp(s.appId, kDefaultAppId) != 0;
    bool defaultFile = strcmp(s.logFile, kDefaultLogFile) == 0;
    // Programs sharing the default log are told apart by this prefix. An id has at most 63
    // characters, so the prefix takes at most 66 and leaves room for the message, which is cut to
    // fit.
    if (customId && defaultFile)
        used = (size_t)snprintf(message, sizeof message, "<%s> ", s.appId);
    vsnprintf(message + used, sizeof message - used, format, arguments);
    if (!openLog())
        return;
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm utc;
    gmtime_r(&tv.tv_sec, &utc);
    fprintf(s.file, "%04d/%02d/%02d %02d:%02d:%02d.%03d %s\n", utc.tm_year + 1900, utc.tm_mon + 1,
            utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, (int)(tv.tv_usec / 1000), message);
    // Flushed per message, so lines already printed survive a later crash.
    fflush(s.file);
}

extern "C" void _DebugPrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    _DebugPrintV(format, args);
    va_end(args);
}

extern "C" void _DebugPrintHexDump(const void* data, unsigned long length)
{
    ensureInit();
    if (!state().enabled)
        return;
    auto lines = zorbsrv::HexDump(data, length, 0, "%04X: ");
    // Passed as an argument, not as the format, so a percent sign in the dumped text is printed as
    // it is.
    for (size_t i = 0; i < lines.size(); ++i)
        _DebugPrint("%s", lines[i].c_str());
}
