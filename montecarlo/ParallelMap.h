// Runs independent jobs of a sweep on all cores; results come back in the
// order of the jobs, so a parallel sweep prints exactly what a serial one does.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace montecarlo {

// `threads` as a sweep reads it: 0 is one per core.
inline unsigned ThreadsAsked(unsigned threads) {
    return threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : threads;
}

// How many runs of a sweep may go at once: the threads asked for (0: one per
// core), no more than there are runs, and no more than fit in `available`
// bytes when each holds up to `bytesPerRun`. 0 when not even one fits; an
// unknown figure limits nothing.
inline unsigned RunsAtOnce(unsigned threads, std::size_t runs, std::int64_t bytesPerRun,
                           std::optional<std::int64_t> available) {
    std::uint64_t most =
        std::min<std::uint64_t>(ThreadsAsked(threads), std::max<std::size_t>(runs, 1));
    if (available && bytesPerRun > 0)
        most = std::min<std::uint64_t>(
            most, static_cast<std::uint64_t>(std::max<std::int64_t>(0, *available) / bytesPerRun));
    return static_cast<unsigned>(most);
}

// Calls job(i) for i in 0..count-1 on up to `threads` threads (0: one per
// core) and hands each result to take(i, result) on the calling thread, in
// the order of i, as soon as it and every earlier one are done. A job starts
// only while fewer than 2 x threads results are started and not yet taken, so
// the results held at once stay that few however many jobs there are (each
// result a run whose trace may be large). take returning false ends the
// sweep: jobs not started are not, and the call returns false. The first
// exception a job or take throws is rethrown after every thread has ended.
template <typename Result>
bool ParallelForEachInOrder(std::size_t count, const std::function<Result(std::size_t)>& job,
                            const std::function<bool(std::size_t, Result&&)>& take,
                            unsigned threads = 0) {
    threads = static_cast<unsigned>(std::min<std::size_t>(ThreadsAsked(threads), count));
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i)
            if (!take(i, job(i))) return false;
        return true;
    }
    const std::size_t window = 2 * static_cast<std::size_t>(threads);
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::size_t, Result> done;  // finished, waiting for their turn
    std::size_t next = 0;                // the next job to start
    std::size_t taken = 0;               // results handed to take
    bool stop = false;
    std::exception_ptr failure;
    auto fail = [&](std::exception_ptr error) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = error;
        stop = true;
    };
    auto worker = [&] {
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || next >= count || next < taken + window; });
                if (stop || next >= count) return;
                i = next++;
            }
            try {
                Result result = job(i);
                const std::lock_guard<std::mutex> lock(mutex);
                done.emplace(i, std::move(result));
            } catch (...) {
                fail(std::current_exception());
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads);
    bool completed = true;
    try {
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
        while (taken < count) {
            std::optional<Result> result;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || done.count(taken) > 0; });
                if (stop) break;
                result.emplace(std::move(done.extract(taken).mapped()));
            }
            if (!take(taken, std::move(*result))) {
                completed = false;
                break;
            }
            {
                const std::lock_guard<std::mutex> lock(mutex);
                ++taken;
            }
            changed.notify_all();
        }
    } catch (...) {
        fail(std::current_exception());
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    changed.notify_all();
    for (std::thread& thread : pool) thread.join();
    if (failure) std::rethrow_exception(failure);
    return completed;
}

// Calls job(i) for i in 0..count-1 on up to `threads` threads (0: one per
// core) and returns the results by index. Each job must use only its own
// state. The first exception a job throws is rethrown after all have ended.
template <typename Result>
std::vector<Result> ParallelMap(std::size_t count, const std::function<Result(std::size_t)>& job,
                                unsigned threads = 0) {
    std::vector<Result> results(count);
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, count));
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    auto worker = [&] {
        for (std::size_t i = next++; i < count && !failed; i = next++) {
            try {
                results[i] = job(i);
            } catch (...) {
                if (!failed.exchange(true)) failure = std::current_exception();
            }
        }
    };
    if (threads <= 1) {
        worker();
    } else {
        std::vector<std::thread> pool;
        pool.reserve(threads);
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
        for (std::thread& thread : pool) thread.join();
    }
    if (failure) std::rethrow_exception(failure);
    return results;
}

}  // namespace montecarlo
