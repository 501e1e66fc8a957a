// generate_async and is_file_ready over one process-wide worker.

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "async_png/async_png_exports.h"
#include "async_png/async_png_generator.h"
#include "async_wheel_png.h"
#include "hue_recovered_render.h"
#include "picker/export_guard.h"
#include "png/png_encoder.h"
#include "quorvel_export.h"

using namespace hue_recovered;

namespace {

std::function<void(const std::string&)>& BeforeJobForTesting() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

AsyncPngGenerator* g_processGenerator = nullptr;

void StopProcessGenerator() {
    if (g_processGenerator != nullptr) g_processGenerator->Stop();
}

// Builds every table a job reads, so that they exist before the exit handler
// is registered and are therefore destroyed only after it has run.
void BuildRenderTables() {
    constexpr int32_t kSize = 8;
    std::vector<uint8_t> rgba;
    GenerateAsyncRequest request;
    std::memset(&request, 0, sizeof request);
    request.size = kSize;
    request.render_kind = 1;
    RenderAsyncRequest(request, 1, &rgba);
    request.render_kind = 0;
    RenderAsyncRequest(request, 1, &rgba);
    request.picker_setting_a = HUE_RECOVERED_RENDER_MODE_ANCHORS;
    RenderAsyncRequest(request, 1, &rgba);
    request.anchor_count = 2;
    request.anchors[0] = {0.5, 0.2};
    request.anchor_colors[0] = {1.0, 0.2, 0.1, 0.0};
    request.anchors[1] = {-0.3, -0.6};
    request.anchor_colors[1] = {0.1, 0.5, 1.0, 0.0};
    RenderAsyncRequest(request, 1, &rgba);
    request.picker_setting_b = 1;
    RenderAsyncRequest(request, 1, &rgba);
    std::vector<uint8_t> png;
    EncodeRgbaToPng(kSize, kSize, rgba, &png, nullptr);
}

std::thread StartProcessWorker(std::function<void()> body) {
    // At exit the worker must neither run on into destroyed tables nor be
    // cut off half way through a file: the handler lets the running job end
    // at its next step and keeps the worker from taking another.
    static bool exitHandlerRegistered = false;
    if (!exitHandlerRegistered) {
        BuildRenderTables();
        if (std::atexit(StopProcessGenerator) != 0) throw std::runtime_error("cannot register the exit handler");
        exitHandlerRegistered = true;
    }
    return std::thread(std::move(body));
}

AsyncPngGenerator& ProcessGenerator() {
    // Never destroyed: the worker may still use it while the process exits.
    static AsyncPngGenerator* const generator = [] {
        AsyncPngOptions options;
        options.startThread = StartProcessWorker;
        options.detachWorker = true;
        options.beforeJob = BeforeJobForTesting();
        g_processGenerator = new AsyncPngGenerator(std::move(options));
        return g_processGenerator;
    }();
    return *generator;
}

}  // namespace

namespace hue_recovered {

void SetAsyncPngBeforeJobForTesting(std::function<void(const std::string& path)> hook) {
    BeforeJobForTesting() = std::move(hook);
}

}  // namespace hue_recovered

QUORVEL_EXPORT int32_t generate_async(const char* path, const GenerateAsyncRequest* request) {
    return GuardedExport(kAsyncException, [&] { return ProcessGenerator().Generate(path, request); });
}

QUORVEL_EXPORT int32_t is_file_ready(const char* path) {
    return GuardedExport(kAsyncException, [&] { return ProcessGenerator().IsFileReady(path); });
}
