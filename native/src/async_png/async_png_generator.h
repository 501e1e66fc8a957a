#pragma once

// The background worker behind generate_async and is_file_ready: one thread,
// a queue of paths and a state per path, all under one mutex.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "async_png/async_png_job.h"
#include "async_wheel_png.h"

namespace hue_recovered {

inline constexpr int32_t kAsyncPending = 0;
inline constexpr int32_t kAsyncReady = 1;
inline constexpr int32_t kAsyncFailed = -1;
inline constexpr int32_t kAsyncUnknownPath = -2;
inline constexpr int32_t kAsyncBadArgument = -3;
inline constexpr int32_t kAsyncException = -4;

struct AsyncPngOptions {
    // Paths remembered at most; finished ones are forgotten oldest first.
    size_t maxPaths = 4096;
    // Render threads per job; 0: as many as the platform allows.
    int renderWorkers = 0;
    // Starts the worker thread; empty: a plain std::thread. May throw.
    std::function<std::thread(std::function<void()>)> startThread;
    // The process-wide worker runs until the process ends and is never joined.
    bool detachWorker = false;
    // Called on the worker with the path before each job; may block or throw.
    std::function<void(const std::string& path)> beforeJob;
};

class AsyncPngGenerator {
public:
    explicit AsyncPngGenerator(AsyncPngOptions options = {});
    // Stops (below) and joins the worker.
    ~AsyncPngGenerator();
    AsyncPngGenerator(const AsyncPngGenerator&) = delete;
    AsyncPngGenerator& operator=(const AsyncPngGenerator&) = delete;

    // generate_async and is_file_ready.
    int32_t Generate(const char* path, const GenerateAsyncRequest* request) noexcept;
    int32_t IsFileReady(const char* path) noexcept;

    // Takes no further job, ends the running one at its next step and returns
    // once no job runs. Requests made later are accepted and never run.
    void Stop();

private:
    struct AsyncTask {
        std::string path;    // as the caller gave it: the key of its state
        std::string target;  // absolute, resolved when the request was made
        GenerateAsyncRequest request;
        uint64_t generation = 0;
    };
    struct AsyncTaskState {
        int32_t status = kAsyncPending;
        uint64_t generation = 0;  // jobs queued for the path so far
        bool queued = false;      // a job waits in the queue with the request below
        std::string target;
        GenerateAsyncRequest request{};
        bool finished = false;  // listed in m_finished at finishedAt
        std::list<std::string>::iterator finishedAt;
    };
    struct PathHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };

    int32_t Enqueue(const char* path, const GenerateAsyncRequest& request);
    void EnsureAsyncWorkerStarted();
    void AsyncWorkerLoop();
    bool TakeJob(AsyncTask* task);
    void EndJob(const AsyncTask& task, AsyncJobResult result);
    bool EvictOldestFinished();

    const AsyncPngOptions m_options;
    std::mutex m_startMutex;
    std::atomic<bool> m_workerStarted{false};
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_workAvailable;
    std::condition_variable m_jobEnded;
    std::deque<std::string> m_queue;
    std::unordered_map<std::string, AsyncTaskState, PathHash, std::equal_to<>> m_states;
    std::list<std::string> m_finished;  // finished paths, oldest first
    bool m_jobRunning = false;
    std::atomic<bool> m_stopping{false};
};

}  // namespace hue_recovered
