#include "png/file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace hue_recovered {

namespace {

std::atomic<uint64_t> g_temporaryCounter{0};

// Opens a temporary file in the folder of `path`, never one that exists
// already (O_EXCL), so two writers never share one.
int OpenTemporary(const std::string& path, std::string* temporary, unsigned mode) {
    const std::string prefix = path + ".tmp-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 64; ++attempt) {
        *temporary = prefix + std::to_string(g_temporaryCounter.fetch_add(1, std::memory_order_relaxed));
        const int fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
    const uint8_t* p = bytes.data();
    size_t remaining = bytes.size();
    while (remaining > 0) {
        const ssize_t n = ::write(fd, p, remaining);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        p += n;
        remaining -= static_cast<size_t>(n);
    }
    return true;
}

bool Fail(std::string* error, const char* text, const std::string& path) {
    if (error != nullptr) *error = text + path;
    return false;
}

}  // namespace

bool WriteFileBytesAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string* error,
                              unsigned mode) {
    std::string temporary;
    const int fd = path.empty() ? -1 : OpenTemporary(path, &temporary, mode);
    if (fd < 0) return Fail(error, "Cannot open file for writing: ", path);

    // The data must be on disk before the rename makes it the file; a close
    // that fails may have lost some of it.
    const bool written = WriteAll(fd, bytes) && ::fdatasync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(temporary.c_str());
        return Fail(error, "Failed to write all bytes to: ", path);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return Fail(error, "Cannot replace file: ", path);
    }
    return true;
}

}  // namespace hue_recovered
