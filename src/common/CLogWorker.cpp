/*
 * Queues tasks under one mutex and runs them on a single thread, which sleeps on the condition
 * variable until a task arrives or the end is asked.
 */
#include "CLogWorker.h"

CLogWorker::CLogWorker() : m_thread(&CLogWorker::loop, this) {}

CLogWorker::~CLogWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void CLogWorker::post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void CLogWorker::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_ending || !m_tasks.empty(); });
        // The wait ends with an empty queue only when m_ending is set, so tasks left at
        // destruction still run first.
        if (m_tasks.empty())
            return;
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        // The file work runs unlocked, so posting never waits for a write.
        lock.unlock();
        task();
        lock.lock();
    }
}
