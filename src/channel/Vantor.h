#pragma once
// Controller queries built on the status command, the legacy text query and
// the repository download. A null channel means a temporary library start and
// channel around the one query.
#include "VeskCommand.h"

namespace zorbsrv {
struct FwVersion
{
    int generation = 0;
    int major = 0;
    int minor = 0;
    int year = 0;
    int month = 0;
    int day = 0;
};
} // namespace zorbsrv

namespace Vantor {

int ReportFailure(const char* who, const TELM::COMMAND& command);
bool GetFirmwareVersion(VESK::Channel* channel, int* major, int* minor, int* generation, TELM::DATE* date);
bool GetFirmwareVersion(VESK::Channel* channel, zorbsrv::FwVersion* version);
uint32_t GetPackedFirmwareVersion(VESK::Channel* channel);
int GetGeneration(VESK::Channel* channel);
int GetSecurityState(VESK::Channel* channel);
ustl::string GetFirmwareVersionString(VESK::Channel* channel);
ustl::string GetPassString(VESK::Channel* channel);
// 0 when the whole file `name` of the controller's repository was written to
// `path`, 1 otherwise; a failed download leaves nothing at `path`.
int GetFileFromRepo(VESK::Channel* channel, const char* name, const char* path);

} // namespace Vantor
