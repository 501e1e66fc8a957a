/*
 * Gets a handle to the running process from dlopen with a null name and resolves symbols in it
 * with dlsym. The handle and any error text are captured once in a function-local static.
 * HueFfiLibrary::open returns null on failure, while HueNativeLibrary::open throws with the
 * captured text.
 */
#include "core/color/native_color_library.h"

#include <QString>

#include <dlfcn.h>
#include <stdexcept>

namespace quorvel {
namespace {

struct ProcessHandle {
    void* handle = nullptr;
    QString error;
};

const ProcessHandle& processHandle()
{
    // The lambda runs only once, so a failure is kept for the life of the process rather than
    // retried.
    static const ProcessHandle process = [] {
        ProcessHandle p;
        // A null file name is the program itself and the libraries it was
        // started with; no search path is consulted.
        p.handle = dlopen(nullptr, RTLD_NOW);
        if (!p.handle) {
            const char* error = dlerror();
            p.error = error ? QString::fromLocal8Bit(error) : QStringLiteral("unknown error");
        }
        return p;
    }();
    return process;
}

} // namespace

void* HueFfiLibrary::open()
{
    return processHandle().handle;
}

void* HueNativeLibrary::open()
{
    const ProcessHandle& process = processHandle();
    if (!process.handle) {
        throw std::invalid_argument(
            (QStringLiteral("Failed to load Hue native dynamic library: the running process (") + process.error
             + QStringLiteral(")"))
                .toStdString());
    }
    return process.handle;
}

void* lookupNativeSymbol(void* handle, const char* name)
{
    // A null handle or name returns null without calling dlsym.
    if (!handle || !name)
        return nullptr;
    return dlsym(handle, name);
}

} // namespace quorvel
