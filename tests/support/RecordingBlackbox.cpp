/*
 * Defines the feeder functions with C linkage, so that a test binary linked with them journals the
 * calls in memory. They share one process-wide state behind a mutex: a call is written down first,
 * then its arguments are judged, and only an accepted call takes a scripted or default answer.
 * Tests prepare answers through RecordingBlackbox and read the journal back as copies. The state
 * outlives a single case, so reset() is what keeps one case's calls and answers out of the next.
 */
#include "RecordingBlackbox.h"

#include "BlackboxFeeder.h"

#include <cstring>
#include <deque>

namespace kavotest {
namespace {

constexpr unsigned kMaxRecord = 976;
constexpr unsigned kDescriptorSize = 96;
constexpr size_t kMaxName = 31;

// The mutex guards all the other fields, so calls may arrive on a different thread from the one
// that reads the journal.
struct State
{
    std::mutex mutex;
    std::vector<BlackboxCall> calls;
    // Answers still to be given, by function name; the front one goes out next.
    std::map<std::string, std::deque<int>> scripts;
    int classNumber = 7;
    unsigned feederHandle = 0x51;
};

State& state()
{
    // Built on first use, which C++ makes thread-safe, so a call made during static initialisation
    // also finds it ready.
    static State s;
    return s;
}

// The scripted answer of `function`, or its default.
int answer(State& s, const std::string& function, int fallback)
{
    // The caller must hold the mutex, because a scripted answer is used up here. Script {5, 0}
    // with fallback 7 gives 5, 0, then 7 from there on.
    auto it = s.scripts.find(function);
    if (it == s.scripts.end() || it->second.empty())
        return fallback;
    const int value = it->second.front();
    it->second.pop_front();
    return value;
}

std::string sentName(const char* name)
{
    // Reads at most 31 characters, so a longer name is journalled cut. A null name and an empty
    // one look the same in the journal.
    return name ? std::string(name, strnlen(name, kMaxName)) : std::string();
}

std::vector<unsigned char> bytesOf(const void* data, unsigned size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    // A copy, since the caller may reuse its buffer before the test looks. Null data gives no
    // bytes, though the journalled size keeps what the caller claimed.
    return p ? std::vector<unsigned char>(p, p + size) : std::vector<unsigned char>();
}

int describe(const char* function, unsigned handle, unsigned size, const void* descriptors)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    BlackboxCall call{function, {}, handle, 0, 0, size, bytesOf(descriptors, size)};
    s.calls.push_back(call);
    // Sizes 96 and 192 pass; 0, 95 and 100 do not. A refused call stays in the journal but leaves
    // the script untouched for the next accepted one.
    if (handle == 0 || size < kDescriptorSize || size % kDescriptorSize != 0 || !descriptors)
        return -1;
    return answer(s, function, 0);
}

} // namespace

void RecordingBlackbox::reset()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls.clear();
    s.scripts.clear();
    s.classNumber = 7;
    s.feederHandle = 0x51;
}

std::vector<BlackboxCall> RecordingBlackbox::calls()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.calls;
}

std::vector<BlackboxCall> RecordingBlackbox::calls(const std::string& function)
{
    // Filters the copy that calls() returns and takes no lock itself: the mutex is not recursive,
    // so holding it across calls() would deadlock.
    std::vector<BlackboxCall> result;
    for (const BlackboxCall& call : calls())
        if (call.function == function)
            result.push_back(call);
    return result;
}

void RecordingBlackbox::script(const std::string& function, const std::vector<int>& answers)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Replaces whatever answers were left rather than adding to them; an empty list brings the
    // default back.
    s.scripts[function].assign(answers.begin(), answers.end());
}

void RecordingBlackbox::setClassNumber(int number)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.classNumber = number;
}

void RecordingBlackbox::setFeederHandle(unsigned handle)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.feederHandle = handle;
}

} // namespace kavotest

using kavotest::BlackboxCall;
using kavotest::state;

extern "C" {

int InitializeBlackboxLibrary(void)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls.push_back(BlackboxCall{"InitializeBlackboxLibrary", {}, 0, 0, 0, 0, {}});
    return kavotest::answer(s, "InitializeBlackboxLibrary", 1);
}

void TerminateBlackboxLibrary(void)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls.push_back(BlackboxCall{"TerminateBlackboxLibrary", {}, 0, 0, 0, 0, {}});
}

int AllocateBlackboxClass(const char* className)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls.push_back(
        BlackboxCall{"AllocateBlackboxClass", kavotest::sentName(className), 0, 0, 0, 0, {}});
    if (!className)
        return -1;
    // The class number is only the fallback, so a scripted answer wins over setClassNumber().
    return kavotest::answer(s, "AllocateBlackboxClass", s.classNumber);
}

int RegisterBlackboxFeeder(const char* feederName, int classNumber, unsigned flags,
                           unsigned recordSize, unsigned* handle)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls.push_back(BlackboxCall{"RegisterBlackboxFeeder", kavotest::sentName(feederName), 0,
                                   classNumber, flags, recordSize, {}});
    // Class numbers run from 1 to 255, and flags with bit 27 set are refused whatever the other
    // bits say.
    if (!feederName || !handle || classNumber < 1 || classNumber > 255 || (flags & (1u << 27))
        || recordSize == 0)
        return -1;
    const int result = kavotest::answer(s, "RegisterBlackboxFeeder", 0);
    // The handle is written only on answer 0; after a scripted failure the caller's variable keeps
    // its old value.
    if (result == 0)
        *handle = s.feederHandle;
    return result;
}

int UnregisterBlackboxFeeder(unsigned handle)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls.push_back(BlackboxCall{"UnregisterBlackboxFeeder", {}, handle, 0, 0, 0, {}});
    if (handle == 0)
        return -1;
    return kavotest::answer(s, "UnregisterBlackboxFeeder", 0);
}

int SetBlackboxFeederCode(unsigned handle, int codeType)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls.push_back(BlackboxCall{"SetBlackboxFeederCode", {}, handle, codeType, 0, 0, {}});
    // Unlike a class number, a code type may be 0.
    if (handle == 0 || codeType < 0 || codeType > 255)
        return -1;
    return kavotest::answer(s, "SetBlackboxFeederCode", 0);
}

int DescribeBlackboxCode(unsigned handle, unsigned size, const void* descriptors)
{
    return kavotest::describe("DescribeBlackboxCode", handle, size, descriptors);
}

int DescribeBlackboxField(unsigned handle, unsigned size, const void* descriptors)
{
    return kavotest::describe("DescribeBlackboxField", handle, size, descriptors);
}

int LogBlackboxData(unsigned handle, const void* data, unsigned size)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls.push_back(
        BlackboxCall{"LogBlackboxData", {}, handle, 0, 0, size, kavotest::bytesOf(data, size)});
    // 976 bytes pass and 977 do not. An empty record is accepted even with null data.
    if (handle == 0 || size > kavotest::kMaxRecord || (size > 0 && !data))
        return -1;
    return kavotest::answer(s, "LogBlackboxData", 0);
}

} // extern "C"
