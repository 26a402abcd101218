#pragma once
// A sub-executor that stands in for one of a graph's parts: it answers a
// fixed result and counts its runs, for tests that judge what the graph
// makes of that result.
#include "CCommandExecutor.h"

namespace kavotest {

class AnsweringExecutor : public CCommandExecutor
{
public:
    AnsweringExecutor(CToviInterface& tovi, int result) : CCommandExecutor(false, true, tovi), m_result(result) {}
    int execute() override
    {
        ++runs;
        return m_result;
    }
    bool isCommandAllowed() override { return true; }
    int runs = 0;   // execute() calls so far

private:
    int m_result;   // what every run answers
};

} // namespace kavotest
