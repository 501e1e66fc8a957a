#pragma once

// Generated images for the palette tests and benchmarks, a scope that sets
// tuning variables for one test, and a decimal-comma locale.

#include <locale.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "palette/palette_types.h"

namespace hue_recovered::palette_test {

// An owned image with a view on it; rows may carry padding bytes.
struct TestImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    PixelFormat format = PixelFormat::Rgb24;
    std::vector<uint8_t> bytes;

    TestImage(int32_t w, int32_t h, PixelFormat f = PixelFormat::Rgb24, int32_t padding = 0)
        : width(w), height(h), stride(w * BytesPerPixel(f) + padding), format(f) {
        // Padding bytes hold a colour no test uses, so a read past a row shows.
        bytes.assign(static_cast<size_t>(stride) * static_cast<size_t>(h), 0x5a);
    }

    void Set(int32_t x, int32_t y, int r, int g, int b) {
        uint8_t* p = bytes.data() + static_cast<size_t>(stride) * y + static_cast<size_t>(x) * BytesPerPixel(format);
        const bool bgr = format == PixelFormat::Bgr24 || format == PixelFormat::Bgra32;
        p[0] = static_cast<uint8_t>(bgr ? b : r);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(bgr ? r : b);
        if (BytesPerPixel(format) == 4) p[3] = static_cast<uint8_t>((x * 37 + y * 11) & 0xff);
    }

    void Fill(int r, int g, int b) {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) Set(x, y, r, g, b);
        }
    }

    ImageView View() const { return {bytes.data(), width, height, stride, format}; }
};

// A deterministic stand-in for a photograph: a sky gradient, a low sun, hills
// of grass, a red roof, a blue lake and fine noise everywhere (so that
// neighbouring pixels rarely repeat).
inline TestImage GeneratedScene(int32_t width, int32_t height, PixelFormat format = PixelFormat::Rgb24) {
    TestImage image(width, height, format);
    uint32_t noise = 0x12345678u;
    const auto next = [&noise] {
        noise = noise * 1664525u + 1013904223u;
        return static_cast<int>((noise >> 24) & 15) - 8;
    };
    const auto clampByte = [](double v) { return static_cast<int>(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); };
    for (int32_t y = 0; y < height; ++y) {
        const double fy = static_cast<double>(y) / height;
        for (int32_t x = 0; x < width; ++x) {
            const double fx = static_cast<double>(x) / width;
            double r;
            double g;
            double b;
            const double horizon = 0.55 + 0.08 * std::sin(fx * 9.0);
            if (fy < horizon) {
                r = 70 + 170 * fy;
                g = 120 + 90 * fy;
                b = 235 - 60 * fy;
                const double dx = fx - 0.7;
                const double dy = fy - 0.42;
                if (dx * dx + dy * dy < 0.004) {
                    r = 255;
                    g = 200;
                    b = 60;
                }
            } else if (fx > 0.15 && fx < 0.35 && fy < horizon + 0.12) {
                r = 190 - 40 * fx;
                g = 40;
                b = 35;
            } else if (fx > 0.55 && fy > 0.8) {
                r = 30;
                g = 80 + 40 * fy;
                b = 160 + 60 * fx;
            } else {
                r = 50 + 40 * std::sin(fx * 40.0);
                g = 110 + 60 * fy;
                b = 30;
            }
            image.Set(x, y, clampByte(r + next()), clampByte(g + next()), clampByte(b + next()));
        }
    }
    return image;
}

// Sets (or unsets, with null) tuning variables for its lifetime and restores
// what was there before.
class ScopedTuning {
public:
    ScopedTuning() = default;
    ScopedTuning(const char* key, const char* value) { Set(key, value); }
    ScopedTuning(const ScopedTuning&) = delete;
    ScopedTuning& operator=(const ScopedTuning&) = delete;
    ~ScopedTuning() {
        for (const auto& [key, value] : m_saved) {
            if (value) {
                setenv(key.c_str(), value->c_str(), 1);
            } else {
                unsetenv(key.c_str());
            }
        }
    }

    void Set(const char* key, const char* value) {
        if (m_saved.find(key) == m_saved.end()) {
            const char* old = std::getenv(key);
            m_saved[key] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value != nullptr) {
            setenv(key, value, 1);
        } else {
            unsetenv(key);
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

// Switches the C locale of the process to one with a decimal comma for the
// test's lifetime; generates it under a temporary LOCPATH when the system has
// none installed. Empty when no such locale can be had.
class GermanNumericLocale {
public:
    GermanNumericLocale() {
        const char* old = setlocale(LC_ALL, nullptr);
        m_old = old != nullptr ? old : "C";
        if (setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) {
            m_active = true;
            return;
        }
        namespace fs = std::filesystem;
        const fs::path folder = fs::temp_directory_path() / ("quorvel-locale-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) {
            m_locpath.Set("LOCPATH", folder.c_str());
            m_active = setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        }
        m_folder = folder;
    }
    ~GermanNumericLocale() {
        setlocale(LC_ALL, m_old.c_str());
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }
    bool active() const { return m_active; }

private:
    std::string m_old;
    ScopedTuning m_locpath;
    std::filesystem::path m_folder;
    bool m_active = false;
};

}  // namespace hue_recovered::palette_test
