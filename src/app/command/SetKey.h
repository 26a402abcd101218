#pragma once
// The SET key ids. They travel as numbers: the parameter records'
// "parameter_index", written by the command line and the settings-file
// readers and read by the set executor. The numbers never change; 0 and every
// id above kSetKeyCount belong to no key. What each key is made of (name,
// who may give it, value rule, page) is the key table (SetKeyTable.h).
#include <cstddef>

enum SetKey : int {
    SET_POLLINGINTERVALINMINUTES = 1,
    SET_MODE = 2,
    SET_STAGINGDIRECTORY = 3,
    SET_FORCE = 4,
    SET_IGNOREWARNINGS = 5,
    SET_OPTIONALCOMPONENTS = 6,
    SET_ACTION = 7,
    SET_REBOOTMESSAGE = 8,
    SET_REBOOTDELAY = 9,
    SET_BASELINEURI = 10,
    SET_SAVELOGS = 11,
    SET_STAGERETRYCOUNT = 12,
    SET_TPMBYPASSFLAG = 13,
    SET_OPERATIONREQUESTOR = 14,
    SET_ISSELFUPDATE = 15,
    SET_SELFUPDATESTATUS = 16,
    SET_KAVOCOMPNAME = 17,
    SET_ZORBMIRELPID = 18,
    SET_REQUESTSTATUS = 19,
    SET_BASELINEVERSION = 20,
    SET_INSTALLSTAGEOCCURREDMODE = 21,
    SET_VERIFY = 22,
    SET_REBOOTALLOWED = 23,
    SET_ENABLEVANTORQUEUEDUPDATES = 24,
    SET_VANTORUSERNAME = 25,
    SET_VANTORPASSWORD = 26,
    SET_DIRECTDEPLOY = 27,
};

// The keys are 1 to kSetKeyCount without a gap: the key table and the set
// executor's setter table each check while compiling that they hold one row
// for every one of them, in this order.
constexpr int kSetKeyCount = SET_DIRECTDEPLOY;

// Whether the rows of a table keyed by `id` hold the keys 1 to kSetKeyCount,
// one row each, in order.
template <typename Row, std::size_t N>
constexpr bool holdsEveryKeyInOrder(const Row (&rows)[N])
{
    if (N != std::size_t(kSetKeyCount))
        return false;
    for (std::size_t i = 0; i < N; ++i)
        if (rows[i].id != int(i) + 1)
            return false;
    return true;
}
