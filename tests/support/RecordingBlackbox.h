#pragma once
// A recording stand-in for the channel library's active-health feeder
// functions (channel/BlackboxFeeder.h). Every call is journalled with its
// arguments and the bytes it was handed, and answers come from a script, so
// tests read exactly what the audit writer would send to the controller.
//
// Unscripted answers: InitializeBlackboxLibrary 1, AllocateBlackboxClass the
// class number (7 unless set), RegisterBlackboxFeeder 0 with the handle (0x51
// unless set), every other function 0. Parameters the library refuses (a
// record over 976 bytes, descriptors not a multiple of 96 bytes, a zero
// handle) answer -1, as the library does.
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kavotest {

struct BlackboxCall
{
    std::string function;              // e.g. "LogBlackboxData"
    std::string name;                  // class or feeder name, as sent (31 characters at most)
    unsigned handle = 0;               // feeder handle the call named
    int number = 0;                    // class number (register) or code type (set code)
    unsigned flags = 0;                // feeder flags (register)
    unsigned size = 0;                 // record or descriptor size, or the record size (register)
    std::vector<unsigned char> bytes;  // descriptors or record, as handed over
};

class RecordingBlackbox
{
public:
    // Forgets every call and script; answers go back to the defaults.
    static void reset();
    static std::vector<BlackboxCall> calls();
    // The calls of one function, oldest first.
    static std::vector<BlackboxCall> calls(const std::string& function);
    // Answers `function` gives, in turn, before it falls back to its default.
    static void script(const std::string& function, const std::vector<int>& answers);
    static void setClassNumber(int number);
    static void setFeederHandle(unsigned handle);
};

} // namespace kavotest
