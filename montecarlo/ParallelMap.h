// Runs independent jobs of a sweep on all cores; results come back in the
// order of the jobs, so a parallel sweep prints exactly what a serial one does.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace montecarlo {

// Calls job(i) for i in 0..count-1 on up to `threads` threads (0: one per
// core) and returns the results by index. Each job must use only its own
// state. The first exception a job throws is rethrown after all have ended.
template <typename Result>
std::vector<Result> ParallelMap(std::size_t count, const std::function<Result(std::size_t)>& job,
                                unsigned threads = 0) {
    std::vector<Result> results(count);
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    threads = 1;  // a WebAssembly build without threads: a page runs sweeps in several Workers
#endif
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
