#pragma once
// One thread of its own that runs the tasks handed to it one at a time, in
// the order they were handed over; the logger's worker thread. post returns
// at once. The destructor runs every task still queued and then ends the
// thread, so nothing handed over is lost and nothing runs after it.
//
//   running --post--> running (task queued)
//   running --~CLogWorker--> draining (queue emptied in order) --> joined
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CLogWorker
{
public:
    CLogWorker();
    ~CLogWorker();
    CLogWorker(const CLogWorker&) = delete;
    CLogWorker& operator=(const CLogWorker&) = delete;

    void post(std::function<void()> task);

private:
    void loop();

    std::mutex m_mutex;                        // guards the two fields below
    std::condition_variable m_wake;            // a task arrived or the end was asked
    std::deque<std::function<void()>> m_tasks; // handed over, not yet run; oldest first
    bool m_ending = false;                     // the destructor runs: finish the queue, then stop
    std::thread m_thread;                      // started last, once the fields above exist
};
