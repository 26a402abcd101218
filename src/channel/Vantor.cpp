/*
 * Queries the controller through TELM command objects and downloads files from its repository.
 * Each query hands a lambda to withChannel, which runs it on the caller's channel or on a
 * temporary one, and command failures are traced through ReportFailure. The first successful
 * version query also fills a process-wide generation cache. A download runs as a loop of chunk
 * requests whose data goes through PartFile, and a failed one ends by resetting the transfer on
 * the controller.
 */
#include "Vantor.h"

#include "DebugPrint.h"
#include "VeskSecurity.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The controller may answer "nothing yet" before a transfer starts; it is
// asked again at most this many times.
const int kMaxEmptyChunks = 16;

// 0 means not known yet. The first non-zero generation stays for the life of the process,
// whichever channel later callers pass.
std::atomic<int> g_cachedGeneration{0};

// Runs fn on the channel, or on a temporary one around a library start.
template <typename Fn>
auto withChannel(VESK::Channel* channel, Fn fn) -> decltype(fn(channel))
{
    if (channel)
        return fn(channel);
    VeskInitialize(nullptr);
    // Declared outside the inner block so that it outlives the temporary channel, which must be
    // destroyed before VeskTerminate gives back the library start.
    decltype(fn(channel)) result;
    {
        VESK::Channel temporary(CHANNEL_PURPOSE_DEFAULT);
        result = fn(&temporary);
    }
    VeskTerminate();
    return result;
}

bool runStatus(VESK::Channel* channel, TELM::CMD::GetStatus& command, const char* who)
{
    if (command.ExecuteCommand(channel, 0))
        return true;
    Vantor::ReportFailure(who, command);
    return false;
}

// A file being downloaded: written under a unique name beside the target and
// renamed onto it only when whole, so a failure leaves nothing at the path.
class PartFile
{
public:
    explicit PartFile(const char* path) : m_path(path) {}
    ~PartFile() { Discard(); }
    // Called before each chunk, but creates the file only once. A download whose first request
    // fails therefore never touches the disk.
    bool Open()
    {
        if (m_file)
            return true;
        // The part file sits in the target's directory, hence on the same file system, as rename
        // requires.
        std::string pattern = m_path + ".partXXXXXX";
        // mkstemp replaces the X characters in place, so it needs a writable, zero-ended copy.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        int fd = mkstemp(name.data());
        if (fd < 0)
            return false;
        // mkstemp creates the file with mode 0600; this lets others read the finished file.
        fchmod(fd, 0644);
        m_temp = name.data();
        m_file = fdopen(fd, "wb");
        if (!m_file) {
            close(fd);
            unlink(m_temp.c_str());
            m_temp.clear();
        }
        return m_file != nullptr;
    }
    bool Write(const void* data, size_t n) { return n == 0 || fwrite(data, 1, n, m_file) == n; }
    bool Commit()
    {
        // The data is forced to disk before the rename, so the target name does not appear ahead
        // of its contents.
        bool ok = fflush(m_file) == 0 && fsync(fileno(m_file)) == 0;
        // fclose stands first in the expression so that the file is closed even when the flush
        // failed.
        ok = fclose(m_file) == 0 && ok;
        m_file = nullptr;
        if (ok && rename(m_temp.c_str(), m_path.c_str()) == 0) {
            // With the name cleared, the destructor's Discard has nothing to unlink.
            m_temp.clear();
            return true;
        }
        Discard();
        return false;
    }
    // May be called repeatedly: both members are reset, so a second call does nothing.
    void Discard()
    {
        if (m_file)
            fclose(m_file);
        m_file = nullptr;
        if (!m_temp.empty())
            unlink(m_temp.c_str());
        m_temp.clear();
    }

private:
    std::string m_path;      // the target
    std::string m_temp;      // the part file, empty when none
    FILE* m_file = nullptr;  // open part file
};

int download(VESK::Channel* channel, const char* name, const char* path)
{
    TELM::CMD::GetOEM command(channel);
    PartFile out(path);
    uint32_t offset = 0;
    int emptyChunks = 0;
    const char* why = nullptr;
    for (;;) {
        command.SetResetAndRetry(false);
        if (!command.SetRepositoryRequest(offset, name)) {
            why = "Vantor::GetFileFromRepo: File name too long";
            break;
        }
        if (!command.ExecuteCommand(channel, 0)) {
            Vantor::ReportFailure("Vantor::GetFileFromRepo", command);
            break;
        }
        const uint8_t* rsp = command.ResponseBytes();
        uint32_t length = vesk_get32(rsp + VESK_OEM_RSP_OFF_LENGTH);
        // The chunk limit is tested first, so the sum is only formed with a small length and
        // cannot wrap around.
        if (length > VESK_OEM_CHUNK || VESK_OEM_RSP_OFF_DATA + length > command.ResponseLength()) {
            why = "Vantor::GetFileFromRepo: Chunk length beyond the response";
            break;
        }
        if (!out.Open() || !out.Write(rsp + VESK_OEM_RSP_OFF_DATA, length)) {
            why = "Vantor::GetFileFromRepo: Can't write the file";
            break;
        }
        if (offset == 0 && length == 0) {
            // Asked again while nothing has come; a file that still answers
            // with no data after the last repeat is an empty file.
            if (++emptyChunks <= kMaxEmptyChunks)
                continue;
            if (out.Commit())
                return 0;
            why = "Vantor::GetFileFromRepo: Can't write the file";
            break;
        }
        // Offsets are 32-bit, so the sum is checked in 64 bits before offset could wrap to the
        // start of the file.
        if (uint64_t(offset) + length > 0xFFFFFFFFu) {
            why = "Vantor::GetFileFromRepo: File too large";
            break;
        }
        offset += length;
        // A full chunk means more may follow, and a shorter one ends the file. A file of exactly
        // two chunks ends with a third answer of length 0, which is committed because offset is no
        // longer 0.
        if (length == VESK_OEM_CHUNK)
            continue;
        if (out.Commit())
            return 0;
        why = "Vantor::GetFileFromRepo: Can't write the file";
        break;
    }
    // why stays null when ReportFailure has already traced the cause.
    if (why)
        VESK_TRACE(2, "%s", why);
    out.Discard();
    command.SetResetAndRetry(false);
    // A request for offset 0 with an empty name drops the unfinished transfer. Its own failure is
    // only traced, since the download has failed anyway.
    command.SetRepositoryRequest(0, "");
    if (!command.ExecuteCommand(channel, 0))
        VESK_TRACE(2, "Vantor::GetFileFromRepo: Reseting the file transfer request failed");
    return 1;
}

} // namespace

namespace Vantor {

int ReportFailure(const char* who, const TELM::COMMAND& command)
{
    if (command.CommandFailed())
        VESK_TRACE(2, "%s: %s failed (%lu)", who, "Command", (unsigned long)command.CommandStatus());
    else
        VESK_TRACE(2, "%s: %s failed (%lu)", who, "Transaction", (unsigned long)command.TransactionStatus());
    return 0;
}

bool GetFirmwareVersion(VESK::Channel* channel, int* major, int* minor, int* generation, TELM::DATE* date)
{
    return withChannel(channel, [&](VESK::Channel* ch) {
        TELM::CMD::GetStatus command(nullptr);
        if (!runStatus(ch, command, "Vantor::GetFirmwareVersion"))
            return false;
        // The outputs are optional and are written only after the command succeeded.
        if (major)
            *major = command.Major();
        if (minor)
            *minor = command.Minor();
        if (generation)
            *generation = command.GetGeneration();
        if (date)
            *date = command.Date();
        int none = 0;
        // Stores the generation only while the cache still holds 0, so concurrent first queries
        // cannot overwrite each other.
        g_cachedGeneration.compare_exchange_strong(none, command.GetGeneration());
        return true;
    });
}

bool GetFirmwareVersion(VESK::Channel* channel, zorbsrv::FwVersion* version)
{
    int major = 0, minor = 0, generation = 0;
    TELM::DATE date = {};
    if (!version || !GetFirmwareVersion(channel, &major, &minor, &generation, &date))
        return false;
    version->generation = generation;
    version->major = major;
    version->minor = minor;
    version->year = date.Year();
    version->month = date.Month();
    version->day = date.Day();
    return true;
}

uint32_t GetPackedFirmwareVersion(VESK::Channel* channel)
{
    int major = 0, minor = 0, generation = 0;
    if (!GetFirmwareVersion(channel, &major, &minor, &generation, nullptr))
        return 0;
    // Generation 5, version 2.40 gives 0x05022800. The low byte stays 0, and a result of 0 stands
    // for a failed query.
    return (uint32_t(generation) << 24) | (uint32_t(major) << 16) | (uint32_t(minor) << 8);
}

int GetGeneration(VESK::Channel* channel)
{
    // A failed query leaves the cache at 0, so this call returns 0 and the next one asks again.
    if (g_cachedGeneration.load() == 0)
        GetFirmwareVersion(channel, nullptr, nullptr, nullptr, nullptr);
    return g_cachedGeneration.load();
}

int GetSecurityState(VESK::Channel* channel)
{
    return withChannel(channel, [&](VESK::Channel* ch) {
        TELM::CMD::GetStatus command(nullptr);
        if (!runStatus(ch, command, "Vantor::GetSecurityState"))
            return 0;
        return command.SecurityState();
    });
}

ustl::string GetFirmwareVersionString(VESK::Channel* channel)
{
    return withChannel(channel, [&](VESK::Channel* ch) {
        TELM::CMD::GetStatus command(nullptr);
        if (!runStatus(ch, command, "Vantor::GetFirmwareVersionString"))
            return ustl::string();
        return command.GetFirmwareVersionString();
    });
}

ustl::string GetPassString(VESK::Channel* channel)
{
    return withChannel(channel, [&](VESK::Channel* ch) {
        TELM::CMD::LegacyFlash command(nullptr);
        if (!command.ExecuteCommand(ch, 0)) {
            ReportFailure("Vantor::GetPassString", command);
            return ustl::string();
        }
        const uint8_t* text = command.ResponseBytes() + VESK_LEGACY_OFF_TEXT;
        // The text may fill the response without a closing zero, so the search for its end stops
        // at the response length. A response too short to hold text gives an empty string.
        size_t room = command.ResponseLength() > VESK_LEGACY_OFF_TEXT ? command.ResponseLength() - VESK_LEGACY_OFF_TEXT : 0;
        size_t n = strnlen(reinterpret_cast<const char*>(text), room);
        ustl::string s;
        s._assign(reinterpret_cast<const char*>(text), uint32_t(n));
        return s;
    });
}

int GetFileFromRepo(VESK::Channel* channel, const char* name, const char* path)
{
    if (!path || !*path)
        return 1;
    return withChannel(channel, [&](VESK::Channel* ch) { return download(ch, name ? name : "", path); });
}

} // namespace Vantor
