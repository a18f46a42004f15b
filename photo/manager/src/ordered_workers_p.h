#pragma once

// Jobs run on a few threads of their own, ahead of the one who takes their results in order.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace pictrail {

template <typename Result>
class OrderedWorkers {
public:
    using Job = std::function<Result()>;

    // Runs `jobs` on up to `threads` threads, never more than `ahead` jobs beyond the last result taken.
    OrderedWorkers(std::vector<Job> jobs, unsigned threads, std::size_t ahead)
        : m_jobs(std::move(jobs)), m_results(m_jobs.size()), m_ahead(std::max<std::size_t>(ahead, 1))
    {
        try {
            for (unsigned i = 0; i < threads; ++i)
                m_threads.emplace_back([this] { work(); });
        } catch (const std::system_error &) {
            // Fewer threads, or none: take() runs a job no thread has started.
        }
    }

    // Starts no further job, and waits for those under way; their results are dropped.
    ~OrderedWorkers()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    OrderedWorkers(const OrderedWorkers &) = delete;
    OrderedWorkers &operator=(const OrderedWorkers &) = delete;

    // The result of the next job in order, waiting for it; a job not started yet runs here. Only as often as
    // there are jobs.
    Result take()
    {
        std::unique_lock lock(m_mutex);
        const std::size_t k = m_taken++;
        m_wake.notify_all();
        if (k == m_started) {
            ++m_started;
            lock.unlock();
            return m_jobs[k]();
        }
        m_done.wait(lock, [&] { return m_results[k].has_value(); });
        Result result = std::move(*m_results[k]);
        m_results[k].reset();
        return result;
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_wake.wait(lock, [&] {
                return m_stopped || m_started >= m_jobs.size() || m_started < m_taken + m_ahead;
            });
            if (m_stopped || m_started >= m_jobs.size())
                return;
            const std::size_t k = m_started++;
            lock.unlock();
            Result result = m_jobs[k]();
            lock.lock();
            m_results[k] = std::move(result);
            m_done.notify_all();
        }
    }

    std::vector<Job> m_jobs;
    std::vector<std::optional<Result>> m_results;
    const std::size_t m_ahead;
    std::mutex m_mutex;
    std::condition_variable m_wake; // a job may start
    std::condition_variable m_done; // a result is in
    std::size_t m_started = 0;
    std::size_t m_taken = 0;
    bool m_stopped = false;
    std::vector<std::thread> m_threads; // last: started once everything above is in place
};

} // namespace pictrail
