#include "async_png/async_png_generator.h"

#include <filesystem>
#include <utility>

namespace hue_recovered {

namespace {

bool ValidRequest(const GenerateAsyncRequest& request) {
    return request.size >= 1 && request.size <= ASYNC_WHEEL_PNG_MAX_SIZE &&
           request.anchor_count <= HUE_RECOVERED_MAX_ANCHORS && request.wheel_radius >= 0;
}

// A path that names no file of its own ("dir/", ".", "..") cannot be renamed
// onto.
bool NamesAFile(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    return !name.empty() && name != "." && name != "..";
}

}  // namespace

AsyncPngGenerator::AsyncPngGenerator(AsyncPngOptions options) : m_options(std::move(options)) {}

AsyncPngGenerator::~AsyncPngGenerator() {
    Stop();
    if (m_worker.joinable()) m_worker.join();
}

int32_t AsyncPngGenerator::Generate(const char* path, const GenerateAsyncRequest* request) noexcept {
    if (path == nullptr || request == nullptr || path[0] == '\0' || !ValidRequest(*request)) return kAsyncBadArgument;
    try {
        return Enqueue(path, *request);
    } catch (...) {
        return kAsyncException;
    }
}

int32_t AsyncPngGenerator::Enqueue(const char* path, const GenerateAsyncRequest& request) {
    const std::filesystem::path given(path);
    if (!NamesAFile(given)) return kAsyncBadArgument;
    // Resolved now: the worker runs later, when the working folder may differ.
    std::string target = std::filesystem::absolute(given).string();
    std::string key(path);
    EnsureAsyncWorkerStarted();

    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_states.find(key);
        const bool added = it == m_states.end();
        if (added) {
            if (m_states.size() >= m_options.maxPaths && !EvictOldestFinished()) return kAsyncException;
            it = m_states.emplace(key, AsyncTaskState{}).first;
        }
        AsyncTaskState& state = it->second;
        if (!state.queued) {
            // A path still being rendered gets a follow-up job; the running
            // one then ends with an old generation and leaves the status be.
            try {
                m_queue.push_back(std::move(key));
            } catch (...) {
                if (added) m_states.erase(it);
                throw;
            }
            ++state.generation;
            state.queued = true;
        }
        // A job still waiting takes the newest request.
        state.target = std::move(target);
        state.request = request;
        state.status = kAsyncPending;
        if (state.finished) {
            m_finished.erase(state.finishedAt);
            state.finished = false;
        }
    }
    m_workAvailable.notify_one();
    return kAsyncPending;
}

int32_t AsyncPngGenerator::IsFileReady(const char* path) noexcept {
    if (path == nullptr || path[0] == '\0') return kAsyncBadArgument;
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_states.find(std::string_view(path));
        return it == m_states.end() ? kAsyncUnknownPath : it->second.status;
    } catch (...) {
        return kAsyncException;
    }
}

void AsyncPngGenerator::Stop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_stopping.store(true);
    m_workAvailable.notify_all();
    m_jobEnded.wait(lock, [this] { return !m_jobRunning; });
}

void AsyncPngGenerator::EnsureAsyncWorkerStarted() {
    if (m_workerStarted.load(std::memory_order_acquire)) return;
    // Not std::call_once: a start that throws must leave the next request
    // free to try again, which call_once does not promise everywhere.
    std::lock_guard<std::mutex> lock(m_startMutex);
    if (m_workerStarted.load(std::memory_order_relaxed)) return;
    std::function<void()> body = [this] { AsyncWorkerLoop(); };
    m_worker = m_options.startThread ? m_options.startThread(std::move(body)) : std::thread(std::move(body));
    if (m_options.detachWorker) m_worker.detach();
    m_workerStarted.store(true, std::memory_order_release);
}

bool AsyncPngGenerator::EvictOldestFinished() {
    if (m_finished.empty()) return false;
    m_states.erase(m_finished.front());
    m_finished.pop_front();
    return true;
}

bool AsyncPngGenerator::TakeJob(AsyncTask* task) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_workAvailable.wait(lock, [this] { return m_stopping.load() || !m_queue.empty(); });
    if (m_stopping.load()) return false;
    task->path = std::move(m_queue.front());
    m_queue.pop_front();
    // A queued path is never evicted, so its state is there.
    AsyncTaskState& state = m_states.find(task->path)->second;
    state.queued = false;
    task->target = std::move(state.target);
    task->request = state.request;
    task->generation = state.generation;
    m_jobRunning = true;
    return true;
}

void AsyncPngGenerator::EndJob(const AsyncTask& task, AsyncJobResult result) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobRunning = false;
        const auto it = m_states.find(task.path);
        // A stopped job made no file: it counts as failed.
        if (it != m_states.end() && it->second.generation == task.generation) {
            AsyncTaskState& state = it->second;
            state.status = result == AsyncJobResult::kReady ? kAsyncReady : kAsyncFailed;
            try {
                state.finishedAt = m_finished.insert(m_finished.end(), task.path);
                state.finished = true;
            } catch (...) {
                // Without memory to list it, the path is never evicted.
            }
        }
    }
    m_jobEnded.notify_all();
}

void AsyncPngGenerator::AsyncWorkerLoop() {
    AsyncTask task;
    while (TakeJob(&task)) {
        AsyncJobResult result = AsyncJobResult::kFailed;
        try {
            if (m_options.beforeJob) m_options.beforeJob(task.path);
            result = RunAsyncJob(task.target, task.request, m_options.renderWorkers, m_stopping);
        } catch (...) {
            // Out of memory or any other failure fails this path only.
            result = AsyncJobResult::kFailed;
        }
        EndJob(task, result);
    }
}

}  // namespace hue_recovered
