/*
 * Exercises the asynchronous PNG writer. generate_async queues a wheel render for a file path, and
 * is_file_ready reports that path as pending (0), ready (1), failed (-1) or unknown (-2); refused
 * arguments give -3 and an unstartable worker -4. A process-wide JobGate is hooked in before any
 * test runs and holds each job at its start, so tests can see the pending state and order
 * requests. Expected files are rebuilt independently: the renderer's premultiplied output is made
 * straight and disc-masked, and a stored-block PNG is assembled with its own CRC-32 and Adler-32.
 * Separate AsyncPngGenerator instances cover thrown errors, a thread that cannot start and the
 * bound on remembered paths.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "async_png/async_png_exports.h"
#include "async_png/async_png_generator.h"
#include "async_png/async_png_job.h"
#include "async_wheel_png.h"
#include "hue_recovered_render.h"
#include "png/png_encoder.h"
#include "render/wheel_render.h"

namespace hue_recovered {
namespace {

namespace fs = std::filesystem;

// Holds jobs at their start while a test looks at the pending state. Open, it
// lets every job pass; closed, each job waits for a permit.
class JobGate {
public:
    // Also drops unused permits, so a later Permit count starts from zero.
    void Close() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
        m_permits = 0;
    }
    // Opening lets every waiting and later job through without spending permits. The notify comes
    // after the lock is released, so woken waiters can take the mutex at once.
    void Open() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // Each permit lets one job pass while the gate is closed. Permits given while it is open stay
    // unused until Close clears them.
    void Permit(int jobs) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_permits += jobs;
        }
        m_changed.notify_all();
    }
    // Waits until `count` jobs have reached the gate since the last reset.
    bool WaitEntered(int count) {
        // Gives up after 120 seconds and returns false, so a job that never starts fails the test
        // instead of hanging it. The predicate also counts entries made before the call.
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(120), [&] { return m_entered >= count; });
    }
    // Clears the count and the recorded paths but leaves the open state and permits alone, so
    // tests pair it with Close or Open.
    void ResetCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entered = 0;
        m_paths.clear();
    }
    std::vector<std::string> Paths() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_paths;
    }
    // Runs on the worker thread from the before-job hook. The count and path are recorded before
    // waiting, so WaitEntered sees a job that is still held at the gate.
    void Enter(const std::string& path) {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_entered;
        m_paths.push_back(path);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open || m_permits > 0; });
        // An open gate lets the job pass without spending a permit; a closed one consumes exactly
        // one.
        if (!m_open) --m_permits;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Starts open, so jobs pass freely until a test closes the gate.
    bool m_open = true;
    int m_permits = 0;
    // Counts every Enter since the last ResetCount, whether the job has passed or is still held.
    int m_entered = 0;
    std::vector<std::string> m_paths;
};

// Allocated once and never deleted, so no destructor runs for it at exit and a job that reaches
// the hook late still finds a live gate.
JobGate& ProcessGate() {
    static JobGate* const gate = new JobGate;
    return *gate;
}

// Installed before any test runs, so that the process-wide worker has it.
[[maybe_unused]] const bool kGateInstalled = [] {
    // Namespace-scope initialization runs before main, so the hook is set before gtest starts any
    // test. From then on every job of the process-wide worker passes through ProcessGate().Enter
    // with its path.
    SetAsyncPngBeforeJobForTesting([](const std::string& path) { ProcessGate().Enter(path); });
    return true;
}();

// Zeroes the whole request first, so render_kind, picker settings, flip_y and every anchor start
// at 0. A render_kind of 0 sends Premultiplied down the picker path.
GenerateAsyncRequest Request(int32_t size, int32_t radius) {
    GenerateAsyncRequest request;
    std::memset(&request, 0, sizeof request);
    request.size = size;
    request.wheel_radius = radius;
    return request;
}

// Three anchors with distinct colours. Premultiplied passes picker_setting_a on as the mode and
// picker_setting_b as compactStops, and flip_y is set so the flip is part of what is compared.
GenerateAsyncRequest AnchorRequest(int32_t size, int32_t radius, int32_t compact) {
    GenerateAsyncRequest request = Request(size, radius);
    request.picker_setting_a = HUE_RECOVERED_RENDER_MODE_ANCHORS;
    request.picker_setting_b = compact;
    request.flip_y = 1;
    request.anchor_count = 3;
    request.anchors[0] = {0.6, 0.1};
    request.anchor_colors[0] = {1.0, 0.25, 0.1, 0.0};
    request.anchors[1] = {-0.4, 0.5};
    request.anchor_colors[1] = {0.2, 0.9, 0.3, 0.0};
    request.anchors[2] = {-0.2, -0.7};
    request.anchor_colors[2] = {0.1, 0.3, 1.0, 0.0};
    // Past anchor_count: never read.
    request.anchors[3] = {std::nan(""), 0.0};
    return request;
}

// Any nonzero render_kind makes Premultiplied render with RenderTemperatureRgba instead of the
// picker.
GenerateAsyncRequest TemperatureRequest(int32_t size, int32_t radius) {
    GenerateAsyncRequest request = Request(size, radius);
    request.render_kind = 7;
    request.flip_y = 1;
    return request;
}

// Raw bytes as stored; a missing file gives an empty vector.
std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Qt's PNG reader (libpng, which checks every CRC and the Adler-32) into
// straight RGBA bytes; empty when the file does not decode.
std::vector<uint8_t> DecodeFile(const fs::path& path, int expectedSize) {
    // A size mismatch also gives an empty vector, so a comparison with an expected buffer fails
    // instead of reading out of range.
    QImage image(QString::fromStdString(path.string()), "PNG");
    if (image.isNull() || image.width() != expectedSize || image.height() != expectedSize) return {};
    // Converted to non-premultiplied RGBA8888 so the bytes line up with ExpectedFilePixels'
    // straight colours.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<uint8_t> rgba;
    for (int y = 0; y < image.height(); ++y) {
        // Copying exactly size * 4 bytes per scan line ignores any bytes QImage keeps past a row's
        // pixels.
        rgba.insert(rgba.end(), image.constScanLine(y), image.constScanLine(y) + static_cast<ptrdiff_t>(expectedSize) * 4);
    }
    return rgba;
}

// The render as the renderer gives it (premultiplied), on one thread.
std::vector<uint8_t> Premultiplied(const GenerateAsyncRequest& request) {
    // size * size * 4 bytes, computed in size_t. The renderers get the same count as int32_t,
    // which fits up to size 4096 (67,108,864 bytes).
    std::vector<uint8_t> rgba(static_cast<size_t>(request.size) * request.size * 4);
    const auto length = static_cast<int32_t>(rgba.size());
    if (request.render_kind != 0) {
        // EXPECT_EQ inside a helper records a failure in the calling test but still returns the
        // buffer.
        EXPECT_EQ(RenderTemperatureRgba({request.size, request.flip_y}, rgba.data(), length, 1), 0);
        return rgba;
    }
    HueRecoveredPickerRenderRequest picker;
    std::memset(&picker, 0, sizeof picker);
    picker.mode = request.picker_setting_a;
    picker.size = request.size;
    picker.flipY = request.flip_y;
    picker.compactStops = request.picker_setting_b;
    picker.anchorCount = request.anchor_count;
    // Only the first anchor_count anchors are copied, so the NaN that AnchorRequest leaves past
    // the count never reaches the renderer.
    for (uint32_t i = 0; i < request.anchor_count; ++i) {
        picker.anchorPoints[i] = request.anchors[i];
        picker.anchorColors[i] = request.anchor_colors[i];
    }
    EXPECT_EQ(RenderPickerRgba(picker, rgba.data(), length, 1), 0);
    return rgba;
}

// The disc mask written out plainly, pixel by pixel.
std::vector<uint8_t> Masked(std::vector<uint8_t> rgba, int32_t size, int32_t radius) {
    // c is the centre in pixel coordinates and r the radius capped at the inscribed disc; coverage
    // ramps alpha across one pixel at the edge. For size 5 and radius 1, c = 2 and r = 1, so pixel
    // (3,2) has d = 1 and coverage 0.5.
    const float c = static_cast<float>(size - 1) / 2.0f;
    const float r = std::min(c, static_cast<float>(radius));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c));
            const float coverage = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
            uint8_t& alpha = rgba[(static_cast<size_t>(y) * size + x) * 4 + 3];
            // Only alpha is scaled, rounding halves away from zero: 101 * 0.5 = 50.5 becomes 51.
            // The colour bytes are left untouched.
            alpha = static_cast<uint8_t>(std::round(alpha * coverage));
        }
    }
    return rgba;
}

// The conversion to straight comes first and the mask second, so the mask changes only alpha and
// the rim keeps its converted colours under a lower alpha.
std::vector<uint8_t> ExpectedFilePixels(const GenerateAsyncRequest& request) {
    std::vector<uint8_t> rgba = Premultiplied(request);
    ConvertPremultipliedRgbaToStraight(request.size, &rgba);
    return Masked(std::move(rgba), request.size, request.wheel_radius);
}

// The stored-block PNG of a size x size RGBA image built from its published
// layout, CRC bit by bit.
uint32_t CrcBitByBit(const std::vector<uint8_t>& bytes, size_t begin) {
    // Reflected CRC-32 with polynomial 0xEDB88320, starting from all ones and inverted at the end.
    // It is computed one bit at a time, with no lookup table.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = begin; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// Appends v most significant byte first, the order of PNG lengths, dimensions and CRCs and of the
// zlib Adler-32.
void PutBig(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

// The length field counts only the data; the CRC covers the four type letters and the data, not
// the length.
void Chunk(std::vector<uint8_t>* file, const char* type, const std::vector<uint8_t>& data) {
    PutBig(file, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    file->insert(file->end(), body.begin(), body.end());
    PutBig(file, CrcBitByBit(body, 0));
}

// Each row gets filter byte 0 (none) ahead of its n * 4 pixel bytes.
std::vector<uint8_t> StoredBlockPng(int n, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> filtered;
    for (int y = 0; y < n; ++y) {
        filtered.push_back(0);
        const auto row = rgba.begin() + static_cast<ptrdiff_t>(y) * n * 4;
        filtered.insert(filtered.end(), row, row + static_cast<ptrdiff_t>(n) * 4);
    }
    // zlib header with no preset dictionary, followed by stored (uncompressed) deflate blocks of
    // at most 65535 bytes each.
    std::vector<uint8_t> zlib = {0x78, 0x01};
    for (size_t pos = 0; pos < filtered.size(); pos += 65535) {
        const size_t length = std::min<size_t>(65535, filtered.size() - pos);
        // The first header byte is 1 on the final block and 0 on every earlier one; the block-type
        // bits stay 0, meaning stored.
        zlib.push_back(pos + length == filtered.size() ? 1 : 0);
        // LEN and then its ones' complement NLEN, each little-endian, unlike the big-endian PNG
        // fields.
        for (uint16_t v : {static_cast<uint16_t>(length), static_cast<uint16_t>(~length)}) {
            zlib.push_back(static_cast<uint8_t>(v));
            zlib.push_back(static_cast<uint8_t>(v >> 8));
        }
        zlib.insert(zlib.end(), filtered.begin() + static_cast<ptrdiff_t>(pos),
                    filtered.begin() + static_cast<ptrdiff_t>(pos + length));
    }
    // Adler-32 over the filtered, uncompressed bytes: a starts at 1 and b at 0, both kept modulo
    // 65521, stored as b in the high half and a in the low half.
    uint32_t a = 1, b = 0;
    for (uint8_t v : filtered) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    PutBig(&zlib, (b << 16) | a);

    // The fixed eight-byte PNG signature.
    std::vector<uint8_t> file = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<uint8_t> ihdr;
    PutBig(&ihdr, static_cast<uint32_t>(n));
    PutBig(&ihdr, static_cast<uint32_t>(n));
    // After width and height: bit depth 8, colour type 6 (RGBA), then compression, filter and
    // interlace methods all 0.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    Chunk(&file, "IHDR", ihdr);
    Chunk(&file, "IDAT", zlib);
    Chunk(&file, "IEND", {});
    return file;
}

// Each test gets a fresh folder under the system temp directory, removed with everything in it
// afterwards.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quorvel-async-png-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place and creates the folder, so afterwards the string
        // holds the real name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Sorted names, so comparisons do not depend on directory order.
    std::vector<std::string> Entries(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

// Polls until the path is no longer pending (bounded, generously).
template <typename Query>
int32_t WaitFinished(Query query, const std::string& path) {
    // Polls every millisecond while the status is 0 and returns the last status, which is still 0
    // if 120 seconds pass.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int32_t status = query(path.c_str());
    while (status == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        status = query(path.c_str());
    }
    return status;
}

// Statuses as the tests below expect them: 1 ready, -1 failed, -2 unknown path.
int32_t WaitReady(const std::string& path) { return WaitFinished(is_file_ready, path); }

// Exports on the process-wide worker. The gate is open between tests.
class AsyncPngExports : public TempFolder {
protected:
    // Opening and resetting at each start means a test that ended with the gate closed or entries
    // counted cannot hold up the next one.
    void SetUp() override {
        TempFolder::SetUp();
        ProcessGate().Open();
        ProcessGate().ResetCount();
    }
    // Opened before the folder goes, so no job of the shared worker stays held at the gate once
    // the test is over.
    void TearDown() override {
        ProcessGate().Open();
        TempFolder::TearDown();
    }
};

// Bad sizes, anchor counts, radii, folder-like paths and null or empty arguments are all refused
// before anything is registered or written.
TEST_F(AsyncPngExports, RefusedArgumentsRegisterNothing) {
    const GenerateAsyncRequest good = Request(8, 3);
    struct Case {
        const char* name;
        std::string path;
        void (*change)(GenerateAsyncRequest*);
    };
    // Each case changes one field, or uses a path that names a folder, a dot entry or the root
    // instead of a file.
    const Case cases[] = {
        {"size 0", PathOf("a.png"), [](GenerateAsyncRequest* r) { r->size = 0; }},
        {"size 4097", PathOf("b.png"), [](GenerateAsyncRequest* r) { r->size = 4097; }},
        {"size negative", PathOf("c.png"), [](GenerateAsyncRequest* r) { r->size = -1; }},
        {"anchor_count 9", PathOf("d.png"), [](GenerateAsyncRequest* r) { r->anchor_count = 9; }},
        {"anchor_count huge", PathOf("e.png"), [](GenerateAsyncRequest* r) { r->anchor_count = 0xFFFFFFFFu; }},
        {"wheel_radius -1", PathOf("f.png"), [](GenerateAsyncRequest* r) { r->wheel_radius = -1; }},
        {"folder path", PathOf("g") + "/", nullptr},
        {"dot", PathOf("."), nullptr},
        {"dot dot", PathOf(".."), nullptr},
        {"relative dot", ".", nullptr},
        {"relative dot dot", "..", nullptr},
        {"root", "/", nullptr},
    };
    for (const Case& c : cases) {
        GenerateAsyncRequest request = good;
        if (c.change != nullptr) c.change(&request);
        // A refusal is -3 and registers nothing, so the same path reads as unknown (-2)
        // afterwards.
        EXPECT_EQ(generate_async(c.path.c_str(), &request), -3) << c.name;
        EXPECT_EQ(is_file_ready(c.path.c_str()), -2) << c.name;
    }
    const std::string path = PathOf("h.png");
    EXPECT_EQ(generate_async(nullptr, &good), -3);
    EXPECT_EQ(generate_async("", &good), -3);
    EXPECT_EQ(generate_async(path.c_str(), nullptr), -3);
    EXPECT_EQ(is_file_ready(path.c_str()), -2);
    // A null or empty query path is refused with -3 itself, unlike a valid path that is merely
    // unknown.
    EXPECT_EQ(is_file_ready(nullptr), -3);
    EXPECT_EQ(is_file_ready(""), -3);
    // No refused request created a file or a folder.
    EXPECT_TRUE(Entries(m_dir).empty());

    // The limits themselves are accepted.
    GenerateAsyncRequest edge = Request(1, std::numeric_limits<int32_t>::max());
    // Size 1, the largest int32 radius and 8 anchors are all accepted and render to ready; the
    // refused cases sit just outside these limits.
    edge.anchor_count = 8;
    EXPECT_EQ(generate_async(path.c_str(), &edge), 0);
    EXPECT_EQ(WaitReady(path), 1);
}

// For each render kind: pending while held, no file until the job writes it, then a file that
// decodes to the expected straight, masked pixels.
TEST_F(AsyncPngExports, PendingThenReadyWithTheStraightMaskedRender) {
    struct Case {
        const char* name;
        GenerateAsyncRequest request;
    };
    const Case cases[] = {
        {"standard wheel", Request(64, 27)},
        {"anchor palette", AnchorRequest(41, 17, 0)},
        {"compact stops", AnchorRequest(40, 25, 1)},
        {"temperature wheel", TemperatureRequest(33, 12)},
    };
    for (const Case& c : cases) {
        const std::string path = PathOf(std::string(c.name) + ".png");
        // Closed before the request, so the job is held at its start and the pending state can be
        // seen before and after the worker reaches it.
        ProcessGate().Close();
        ProcessGate().ResetCount();
        ASSERT_EQ(generate_async(path.c_str(), &c.request), 0) << c.name;
        // Pending as soon as generate_async returns, even before the worker has picked the job up.
        EXPECT_EQ(is_file_ready(path.c_str()), 0) << c.name;
        ASSERT_TRUE(ProcessGate().WaitEntered(1));
        EXPECT_EQ(is_file_ready(path.c_str()), 0) << c.name;  // while the job runs
        // While the job is held no file exists, so the file appears only when the job writes it.
        EXPECT_FALSE(fs::exists(path));
        ProcessGate().Open();
        ASSERT_EQ(WaitReady(path), 1) << c.name;

        const std::vector<uint8_t> expected = ExpectedFilePixels(c.request);
        const std::vector<uint8_t> decoded = DecodeFile(path, c.request.size);
        // The decoded file must match the independently built render byte for byte.
        EXPECT_EQ(decoded, expected) << c.name;

        // The render's soft rim is written in straight colours, brighter
        // than the premultiplied ones it was rendered as.
        const std::vector<uint8_t> premultiplied = Premultiplied(c.request);
        ASSERT_EQ(decoded.size(), premultiplied.size());
        int brighter = 0;
        for (size_t i = 0; i < decoded.size(); i += 4) {
            // Fully transparent and fully opaque pixels are skipped; only partial alpha makes
            // straight colours differ from premultiplied ones.
            if (premultiplied[i + 3] == 0 || premultiplied[i + 3] == 255) continue;
            // The comparison adds as 0 or 1, so brighter counts rim pixels whose straight colour
            // sum is the larger.
            brighter += decoded[i] + decoded[i + 1] + decoded[i + 2] >
                        premultiplied[i] + premultiplied[i + 1] + premultiplied[i + 2];
        }
        EXPECT_GT(brighter, 0) << c.name;
    }
    // One file per case and nothing else, such as a leftover temporary file.
    EXPECT_EQ(Entries(m_dir).size(), 4u);
}

TEST_F(AsyncPngExports, AReadyPathIsRenderedAgainAndItsFileReplaced) {
    const std::string path = PathOf("wheel.png");
    const GenerateAsyncRequest first = Request(24, 11);
    ASSERT_EQ(generate_async(path.c_str(), &first), 0);
    ASSERT_EQ(WaitReady(path), 1);
    const std::vector<uint8_t> firstFile = ReadFile(path);

    const GenerateAsyncRequest second = TemperatureRequest(24, 11);
    // The second job is held at the gate, so the path reads pending while the old file is still in
    // place.
    ProcessGate().Close();
    ASSERT_EQ(generate_async(path.c_str(), &second), 0);
    EXPECT_EQ(is_file_ready(path.c_str()), 0);
    EXPECT_EQ(ReadFile(path), firstFile);  // the old file stays whole meanwhile
    ProcessGate().Open();
    ASSERT_EQ(WaitReady(path), 1);
    // The temperature render has replaced the standard one at the same path.
    EXPECT_EQ(DecodeFile(path, 24), ExpectedFilePixels(second));
    // No temporary file is left beside the replaced one.
    EXPECT_EQ(Entries(m_dir), std::vector<std::string>{"wheel.png"});
}

TEST_F(AsyncPngExports, AFailedRenderLeavesNoFileAndKeepsAnOldOne) {
    // Non-finite anchors make the anchor renderer refuse the request.
    GenerateAsyncRequest failing = AnchorRequest(16, 7, 0);
    // Anchor 1's green component is set to infinity.
    failing.anchor_colors[1].g = std::numeric_limits<double>::infinity();

    const std::string fresh = PathOf("fresh.png");
    ASSERT_EQ(generate_async(fresh.c_str(), &failing), 0);
    // -1 means failed; the path stays known, so it does not read as -2.
    EXPECT_EQ(WaitReady(fresh), -1);
    // A failed first render leaves neither a file nor a temporary leftover.
    EXPECT_TRUE(Entries(m_dir).empty());

    const std::string kept = PathOf("kept.png");
    const GenerateAsyncRequest good = Request(16, 7);
    ASSERT_EQ(generate_async(kept.c_str(), &good), 0);
    ASSERT_EQ(WaitReady(kept), 1);
    const std::vector<uint8_t> before = ReadFile(kept);
    ASSERT_EQ(generate_async(kept.c_str(), &failing), 0);
    EXPECT_EQ(WaitReady(kept), -1);
    // The earlier good file survives the failed re-render unchanged.
    EXPECT_EQ(ReadFile(kept), before);
    EXPECT_EQ(Entries(m_dir), std::vector<std::string>{"kept.png"});

    // A failed path can be asked again.
    ASSERT_EQ(generate_async(fresh.c_str(), &good), 0);
    // A failed path is not stuck: a new request renders it to ready.
    EXPECT_EQ(WaitReady(fresh), 1);
}

TEST_F(AsyncPngExports, CreatesMissingFoldersAndFailsWhereAFileIsInTheWay) {
    const GenerateAsyncRequest request = Request(12, 5);
    // Three folder levels that do not exist yet; the job creates them.
    const std::string deep = (m_dir / "a" / "b" / "c" / "wheel.png").string();
    ASSERT_EQ(generate_async(deep.c_str(), &request), 0);
    EXPECT_EQ(WaitReady(deep), 1);
    EXPECT_EQ(DecodeFile(deep, 12), ExpectedFilePixels(request));

    // A plain file where the path needs a folder makes the job fail with -1.
    std::ofstream(m_dir / "plain") << "x";
    const std::string blocked = (m_dir / "plain" / "wheel.png").string();
    ASSERT_EQ(generate_async(blocked.c_str(), &request), 0);
    EXPECT_EQ(WaitReady(blocked), -1);
    // Only the created folders and the blocking file remain; nothing was written next to them.
    EXPECT_EQ(Entries(m_dir), (std::vector<std::string>{"a", "plain"}));
}

TEST_F(AsyncPngExports, RadiusShapesTheDisc) {
    struct Case {
        int32_t size;
        int32_t radius;
    };
    // Sizes 6 and 7 with radius 0 contrast even and odd sizes, 9 and 10 with radius 4 give an
    // inner disc, and radius 1000 shows the cap at the inscribed disc.
    for (const Case& c : {Case{6, 0}, Case{7, 0}, Case{9, 4}, Case{10, 4}, Case{10, 1000}}) {
        const std::string path = PathOf("r" + std::to_string(c.size) + "-" + std::to_string(c.radius) + ".png");
        const GenerateAsyncRequest request = Request(c.size, c.radius);
        ASSERT_EQ(generate_async(path.c_str(), &request), 0);
        ASSERT_EQ(WaitReady(path), 1);
        const std::vector<uint8_t> decoded = DecodeFile(path, c.size);
        ASSERT_EQ(decoded.size(), static_cast<size_t>(c.size) * c.size * 4);
        const auto alpha = [&](int x, int y) { return decoded[(static_cast<size_t>(y) * c.size + x) * 4 + 3]; };
        const int last = c.size - 1;
        // Every corner lies outside the disc for these sizes. For size 10, c = 4.5 and a corner is
        // about 6.36 away, more than r + 0.5 = 5.
        for (const auto& [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}}) {
            EXPECT_EQ(alpha(x, y), 0) << c.size << "/" << c.radius;
        }
        if (c.radius == 0) {
            // Even: no pixel centre within half a pixel of the disc's centre.
            // Odd: only the centre pixel, at half of its alpha (127.5 up).
            int covered = 0;
            // Counts nonzero alpha bytes by stepping 4 at a time from index 3.
            for (size_t i = 3; i < decoded.size(); i += 4) covered += decoded[i] != 0;
            EXPECT_EQ(covered, c.size % 2);
            if (c.size % 2 == 1) {
                EXPECT_EQ(alpha(c.size / 2, c.size / 2), 128);
            }
        } else {
            // With a positive radius the centre pixel is fully covered. For size 10, d is about
            // 0.71 and r = 4, so coverage clamps to 1.
            EXPECT_EQ(alpha(c.size / 2, c.size / 2), 255);
            EXPECT_EQ(decoded, ExpectedFilePixels(request)) << c.size << "/" << c.radius;
        }
    }
}

// Checks the whole file against StoredBlockPng for a one-pixel and a 150-pixel image, then reads
// single bytes of the smallest file.
TEST_F(AsyncPngExports, FilesFollowTheStoredBlockLayoutByteForByte) {
    for (const int32_t n : {1, 150}) {
        const std::string path = PathOf("n" + std::to_string(n) + ".png");
        // Radius n is always past c, so the disc is capped at the inscribed one for every n.
        const GenerateAsyncRequest request = Request(n, n);
        ASSERT_EQ(generate_async(path.c_str(), &request), 0);
        ASSERT_EQ(WaitReady(path), 1);
        const std::vector<uint8_t> file = ReadFile(path);
        // One filter byte plus 4n pixel bytes per row; for n = 150 that is 150 * 601 = 90,150.
        const uint64_t raw = static_cast<uint64_t>(n) * (4 * n + 1);
        // 63 fixed bytes (signature, IHDR chunk, IDAT and IEND framing, zlib header, Adler-32)
        // plus 5 header bytes per stored block. For n = 150, 90,150 bytes need 2 blocks: 63 +
        // 90,150 + 10 = 90,223. For n = 1: 63 + 5 + 5 = 73.
        EXPECT_EQ(file.size(), 63 + raw + 5 * ((raw + 65534) / 65535)) << n;
        const std::vector<uint8_t> pixels = ExpectedFilePixels(request);
        // Byte equality with StoredBlockPng means the writer emits exactly this layout: stored
        // blocks, filter 0 on every row and no other chunks.
        EXPECT_EQ(file, StoredBlockPng(n, pixels)) << n;
    }
    // One pixel: the disc's radius is min(c, 1) = 0, so the opaque centre
    // keeps half its alpha.
    const std::vector<uint8_t> one = ReadFile(PathOf("n1.png"));
    ASSERT_EQ(one.size(), 73u);
    // 8 signature bytes, 25 of IHDR, 8 of IDAT length and type, 2 of zlib header and 1 block
    // header byte put LEN's low byte at offset 44.
    EXPECT_EQ(one[44], 0x05);  // one stored block of 5 bytes
    // LEN and NLEN fill offsets 44 to 47 and the filter byte is at 48, so R, G, B and A sit at 49
    // to 52.
    EXPECT_EQ(one[52], 128);   // the pixel's alpha
}

TEST_F(AsyncPngExports, TheNewestRequestForAPathDecides) {
    const std::string before = PathOf("before.png");
    const std::string path = PathOf("wheel.png");
    const GenerateAsyncRequest first = Request(20, 9);
    const GenerateAsyncRequest second = AnchorRequest(20, 9, 1);
    const GenerateAsyncRequest third = TemperatureRequest(20, 8);

    // Both requests wait behind another job: the queued job takes the second.
    ProcessGate().Close();
    ProcessGate().ResetCount();
    // before.png's job holds the worker at the gate, so both requests for path queue behind it.
    ASSERT_EQ(generate_async(before.c_str(), &first), 0);
    ASSERT_TRUE(ProcessGate().WaitEntered(1));
    ASSERT_EQ(generate_async(path.c_str(), &first), 0);
    // A second request for a path that is still queued takes the place of the first instead of
    // adding a job.
    ASSERT_EQ(generate_async(path.c_str(), &second), 0);
    EXPECT_EQ(is_file_ready(path.c_str()), 0);
    ProcessGate().Open();
    ASSERT_EQ(WaitReady(path), 1);
    EXPECT_EQ(DecodeFile(path, 20), ExpectedFilePixels(second));
    EXPECT_EQ(ProcessGate().Paths(), (std::vector<std::string>{before, path}));  // rendered once

    // A request while the path's job runs gets a follow-up; the path stays
    // pending until the follow-up ends.
    ProcessGate().Close();
    ProcessGate().ResetCount();
    // This time path's own job is the one held at the gate when the third request arrives.
    ASSERT_EQ(generate_async(path.c_str(), &first), 0);
    ASSERT_TRUE(ProcessGate().WaitEntered(1));
    ASSERT_EQ(generate_async(path.c_str(), &third), 0);
    // One permit lets only the running job through; the follow-up then stops at the still-closed
    // gate.
    ProcessGate().Permit(1);
    ASSERT_TRUE(ProcessGate().WaitEntered(2));  // the first job has ended
    // Still pending, although the first job's file is already written.
    EXPECT_EQ(is_file_ready(path.c_str()), 0);
    // At this point the file on disk holds the first request's render.
    EXPECT_EQ(DecodeFile(path, 20), ExpectedFilePixels(first));
    ProcessGate().Open();
    ASSERT_EQ(WaitReady(path), 1);
    EXPECT_EQ(DecodeFile(path, 20), ExpectedFilePixels(third));
    // Only before.png and wheel.png; the two renders of wheel.png left nothing beside it.
    EXPECT_EQ(Entries(m_dir), (std::vector<std::string>{"before.png", "wheel.png"}));
}

TEST_F(AsyncPngExports, ARelativePathIsResolvedWhenItIsGiven) {
    const fs::path saved = fs::current_path();
    fs::create_directories(m_dir / "given");
    fs::create_directories(m_dir / "later");
    const GenerateAsyncRequest request = Request(10, 4);

    // The gate keeps the job from starting until the working directory has already moved to later.
    ProcessGate().Close();
    fs::current_path(m_dir / "given");
    // The relative path is resolved against given at this call.
    const int32_t accepted = generate_async("sub/wheel.png", &request);
    fs::current_path(m_dir / "later");
    ProcessGate().Open();
    // Queried with the same relative text while the working directory is later.
    const int32_t status = WaitReady("sub/wheel.png");
    // Restored before any check, so the rest of the process runs from its usual directory.
    fs::current_path(saved);

    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(DecodeFile(m_dir / "given" / "sub" / "wheel.png", 10), ExpectedFilePixels(request));
    // Nothing was written under the directory that was current while the job ran.
    EXPECT_TRUE(Entries(m_dir / "later").empty());
    EXPECT_EQ(is_file_ready((m_dir / "given" / "sub" / "wheel.png").c_str()), -2);  // keyed by the exact text
}

TEST_F(AsyncPngExports, NeverWritesThroughASymbolicLink) {
    const std::string victim = PathOf("victim.txt");
    std::ofstream(victim) << "keep";
    const std::string path = PathOf("wheel.png");
    // The target path is made a link to an unrelated file.
    fs::create_symlink(victim, path);
    // The predictable temporary name a naive writer would use.
    fs::create_symlink(victim, path + ".tmp." + std::to_string(::getpid()));

    const GenerateAsyncRequest request = Request(8, 3);
    ASSERT_EQ(generate_async(path.c_str(), &request), 0);
    ASSERT_EQ(WaitReady(path), 1);
    // The victim keeps its four bytes, so neither link was written through.
    EXPECT_EQ(ReadFile(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    // The link itself has been replaced by a regular file holding the render.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_EQ(DecodeFile(path, 8), ExpectedFilePixels(request));
}

TEST_F(AsyncPngExports, ManyThreadsOnManyPaths) {
    constexpr int kThreads = 8;
    constexpr int kPaths = 12;
    // Counts any refused request, any negative status right after queuing and any path that does
    // not end ready.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::string> paths;
            for (int i = 0; i < kPaths; ++i) {
                // Every thread also asks for the shared paths.
                const std::string name = i < 3 ? "shared" + std::to_string(i) : "t" + std::to_string(t) + "-" + std::to_string(i);
                paths.push_back((m_dir / (name + ".png")).string());
                // The request depends only on i, so every thread asks the same thing of each
                // shared name and the file is the same whichever render lands last.
                const GenerateAsyncRequest request = i % 2 == 0 ? Request(8 + i, 3 + i / 2) : TemperatureRequest(8 + i, 4);
                if (generate_async(paths.back().c_str(), &request) != 0) ++wrong;
                // Right after queuing, a path is pending or already ready, never failed or
                // unknown.
                if (is_file_ready(paths.back().c_str()) < 0) ++wrong;
            }
            for (const std::string& path : paths) {
                if (WaitReady(path) != 1) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // 3 shared files plus 9 own files for each of 8 threads: 75 files.
    EXPECT_EQ(Entries(m_dir).size(), static_cast<size_t>(3 + kThreads * (kPaths - 3)));
    for (const std::string& name : Entries(m_dir)) {
        // Every file, shared or not, decodes as a PNG.
        EXPECT_FALSE(QImage(QString::fromStdString((m_dir / name).string()), "PNG").isNull()) << name;
    }
}

// The child process exits while its worker renders a large wheel. The folder
// is named after the parent, which the child finds as its parent process.
char g_exitPath[4096];

// Registered before the worker starts, so it runs after the worker's tables
// are destroyed: by then no job may be running any more.
void FailIfAJobStillRuns() {
    // Status 0 means the job is still registered as pending; exit code 5 then fails EXPECT_EXIT,
    // which expects 0.
    if (is_file_ready(g_exitPath) == 0) std::_Exit(5);
}

// A child process queues a large render, waits until the job has started and exits; the exit must
// be clean and leave either no file or a whole one.
TEST(AsyncPngExit, TheProgramExitsCleanlyWhileAJobRuns) {
    // The threadsafe style runs the child as a fresh run of the test binary, so the child's
    // process-wide worker is its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto folderOf = [](pid_t parent) {
        return fs::temp_directory_path() / ("quorvel-async-exit-" + std::to_string(parent));
    };
    // The parent names the folder with its own id and the child uses getppid(), so both refer to
    // the same folder.
    const fs::path folder = folderOf(::getpid());
    // Cleared first, so a folder left by a process with the same id cannot affect the check.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // In the child, exit 3 means the request was refused, 4 that the job never reached the gate
    // and 5 that it was still pending at the atexit check; only a clean 0 passes. Size 4096 with
    // radius 2040 keeps the job busy long enough to still be running at std::exit.
    EXPECT_EXIT(
        {
            const std::string path = (folderOf(::getppid()) / "big.png").string();
            std::snprintf(g_exitPath, sizeof g_exitPath, "%s", path.c_str());
            std::atexit(FailIfAJobStillRuns);
            const GenerateAsyncRequest request = Request(4096, 2040);
            if (generate_async(path.c_str(), &request) != 0) std::_Exit(3);
            if (!ProcessGate().WaitEntered(1)) std::_Exit(4);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The job was either abandoned or finished; never a partial file.
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path().filename().string());
    EXPECT_TRUE(entries.empty() || entries == std::vector<std::string>{"big.png"});
    if (!entries.empty()) {
        // A kept file must hold the whole image: 4096 * 4096 * 4 = 67,108,864 RGBA bytes once
        // decoded.
        EXPECT_EQ(DecodeFile(folder / "big.png", 4096).size(), 4096u * 4096u * 4u);
    }
    fs::remove_all(folder);
}

TEST(AsyncDiscMask, ScalesAlphaByCoverageAndKeepsColours) {
    struct Case {
        int32_t size;
        int32_t radius;
        int x;
        int y;
        uint8_t alpha;  // from 101
    };
    const Case cases[] = {
        {5, 1, 2, 2, 101},  // centre, covered
        {5, 1, 3, 2, 51},   // coverage 0.5: 50.5 rounds away from zero
        {5, 1, 3, 3, 9},    // d = sqrt 2: coverage 0.0858
        {5, 1, 4, 2, 0},    // outside
        {5, 0, 2, 2, 51},   // radius 0, odd size: the centre at half
        {5, 0, 3, 2, 0},
        {4, 0, 1, 1, 0},    // radius 0, even size: nothing
        {6, 100, 0, 0, 0},  // radius beyond the inscribed disc: corners cut
        {6, 100, 0, 2, 45},  // rim: coverage 3 - sqrt 6.5
        {6, 100, 1, 2, 101},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> rgba;
        // Every pixel starts as (200, 10, 0, 101), so any change to colour or any unexpected alpha
        // shows.
        for (int i = 0; i < c.size * c.size; ++i) rgba.insert(rgba.end(), {200, 10, 0, 101});
        // The mask changes the buffer in place. For size 6, radius 100, pixel (0,2): c = r = 2.5,
        // d = √6.5 ≈ 2.5495, coverage ≈ 0.45049, and 101 * 0.45049 ≈ 45.4995 rounds to 45.
        ApplyDiscMask(c.size, c.radius, &rgba);
        const size_t at = (static_cast<size_t>(c.y) * c.size + c.x) * 4;
        EXPECT_EQ(rgba[at + 3], c.alpha) << c.size << " r" << c.radius << " (" << c.x << "," << c.y << ")";
        // Colour bytes come through the mask unchanged.
        EXPECT_EQ(rgba[at], 200);
        EXPECT_EQ(rgba[at + 1], 10);
    }
}

// A generator of its own, for what the process-wide one cannot show.
class AsyncPngWorker : public TempFolder {};

TEST_F(AsyncPngWorker, AnExceptionInAJobFailsThatPathAndTheWorkerGoesOn) {
    AsyncPngOptions options;
    // Throws from inside the job for two of the names; the third passes.
    options.beforeJob = [](const std::string& path) {
        if (path.ends_with("no-memory.png")) throw std::bad_alloc();
        if (path.ends_with("error.png")) throw std::runtime_error("job error");
    };
    // A generator with options of its own, apart from the process-wide worker and its gate.
    AsyncPngGenerator generator(options);
    const auto query = [&](const char* path) { return generator.IsFileReady(path); };
    const GenerateAsyncRequest request = Request(8, 3);
    for (const char* name : {"no-memory.png", "error.png", "fine.png"}) {
        ASSERT_EQ(generator.Generate(PathOf(name).c_str(), &request), 0) << name;
    }
    // Either exception type fails only its own path with -1, and the next job still runs.
    EXPECT_EQ(WaitFinished(query, PathOf("no-memory.png")), -1);
    EXPECT_EQ(WaitFinished(query, PathOf("error.png")), -1);
    EXPECT_EQ(WaitFinished(query, PathOf("fine.png")), 1);
    // Neither failing job left a file.
    EXPECT_EQ(Entries(m_dir), std::vector<std::string>{"fine.png"});
}

TEST_F(AsyncPngWorker, AWorkerThatCannotStartRefusesTheRequest) {
    int attempts = 0;
    AsyncPngOptions options;
    // Throws on the first start attempt only, the error thread creation gives when resources run
    // out.
    options.startThread = [&](std::function<void()> body) {
        if (++attempts == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    };
    AsyncPngGenerator generator(options);
    const auto query = [&](const char* path) { return generator.IsFileReady(path); };
    const std::string path = PathOf("wheel.png");
    const GenerateAsyncRequest request = Request(8, 3);
    // -4: no worker could start. Nothing is registered, so the path then reads as unknown (-2).
    EXPECT_EQ(generator.Generate(path.c_str(), &request), -4);
    EXPECT_EQ(generator.IsFileReady(path.c_str()), -2);
    // The next request tries again.
    EXPECT_EQ(generator.Generate(path.c_str(), &request), 0);
    EXPECT_EQ(WaitFinished(query, path), 1);
    // Two attempts in all: the failed one and the one that started the worker that rendered the
    // path.
    EXPECT_EQ(attempts, 2);
}

TEST_F(AsyncPngWorker, ForgetsTheOldestFinishedPathsBeyondItsBound) {
    JobGate gate;
    AsyncPngOptions options;
    // At most three paths are remembered at once.
    options.maxPaths = 3;
    options.beforeJob = [&](const std::string& path) { gate.Enter(path); };
    AsyncPngGenerator generator(options);
    const auto query = [&](const char* path) { return generator.IsFileReady(path); };
    const GenerateAsyncRequest request = Request(6, 2);
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        ASSERT_EQ(generator.Generate(PathOf(name).c_str(), &request), 0);
        // Each path is waited on until ready, so all three are finished before the next request.
        ASSERT_EQ(WaitFinished(query, PathOf(name)), 1);
    }
    // Asking again for a makes it the newest; b is then the oldest finished.
    ASSERT_EQ(generator.Generate(PathOf("a.png").c_str(), &request), 0);
    ASSERT_EQ(WaitFinished(query, PathOf("a.png")), 1);
    // A fourth path; the oldest finished one, b, is dropped to make room.
    ASSERT_EQ(generator.Generate(PathOf("d.png").c_str(), &request), 0);
    // b is already forgotten when Generate returns, before d's job has ended.
    EXPECT_EQ(generator.IsFileReady(PathOf("b.png").c_str()), -2);
    EXPECT_EQ(WaitFinished(query, PathOf("d.png")), 1);
    EXPECT_EQ(generator.IsFileReady(PathOf("a.png").c_str()), 1);
    EXPECT_EQ(generator.IsFileReady(PathOf("c.png").c_str()), 1);

    // Pending paths are never forgotten: with none finished, a new path is refused.
    gate.Close();
    // With the gate closed, a's job is held at the gate and the other two wait, so none of the
    // three remembered paths is finished.
    for (const char* name : {"a.png", "c.png", "d.png"}) ASSERT_EQ(generator.Generate(PathOf(name).c_str(), &request), 0);
    // e is refused with -4 rather than a pending path being forgotten, and it stays unknown.
    EXPECT_EQ(generator.Generate(PathOf("e.png").c_str(), &request), -4);
    EXPECT_EQ(generator.IsFileReady(PathOf("e.png").c_str()), -2);
    // Opening the gate lets the three pending jobs run to ready.
    gate.Open();
    for (const char* name : {"a.png", "c.png", "d.png"}) EXPECT_EQ(WaitFinished(query, PathOf(name)), 1);
}

}  // namespace
}  // namespace hue_recovered
