// Preloaded into the program by a test, to make the program's last moment
// one the test can act in. When $QUORVEL_TEST_EXIT_SEAM names a folder, the
// process, as it ends (through exit, once the teardown of its static objects
// has begun, or through _exit), writes "ending" there: how it ends ("exit"
// or "_exit") and whether its Bluetooth thread still ran then ("bluetooth=1"
// or "bluetooth=0"). It then waits for the test to create "go", and until
// its Bluetooth thread has ended (a few seconds at most), before it goes on.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

void pause10ms()
{
    const timespec step{0, 10 * 1000 * 1000};
    nanosleep(&step, nullptr);
}

bool exists(const char* dir, const char* name)
{
    char path[4096];
    std::snprintf(path, sizeof path, "%s/%s", dir, name);
    struct stat info {};
    return ::stat(path, &info) == 0;
}

bool bluetoothThreadRuns()
{
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        char path[512];
        std::snprintf(path, sizeof path, "/proc/self/task/%.255s/comm", entry->d_name);
        const int fd = ::open(path, O_RDONLY);
        if (fd < 0)
            continue;
        char name[32] = {};
        const ssize_t length = ::read(fd, name, sizeof name - 1);
        ::close(fd);
        if (length > 0 && std::strncmp(name, "Bluetooth", 9) == 0)
            found = true;
    }
    ::closedir(tasks);
    return found;
}

void atTheEnd(const char* how)
{
    static bool once = false;
    const char* dir = std::getenv("QUORVEL_TEST_EXIT_SEAM");
    if (!dir || !*dir || once)
        return;
    once = true;
    char ending[4096];
    std::snprintf(ending, sizeof ending, "%s/ending.part", dir);
    char final[4096];
    std::snprintf(final, sizeof final, "%s/ending", dir);
    const int fd = ::open(ending, O_CREAT | O_WRONLY | O_TRUNC, 0600);
    if (fd >= 0) {
        char text[64];
        const int length = std::snprintf(text, sizeof text, "%s bluetooth=%d\n", how, bluetoothThreadRuns() ? 1 : 0);
        if (::write(fd, text, size_t(length)) != length)
            std::perror("exit seam");
        ::close(fd);
        ::rename(ending, final);
    }
    for (int i = 0; i < 1000 && !exists(dir, "go"); ++i)
        pause10ms();
    for (int i = 0; i < 500 && bluetoothThreadRuns(); ++i)
        pause10ms();
}

void atExit()
{
    atTheEnd("exit");
}

__attribute__((constructor)) void registerSeam()
{
    // Registered before the program's own static objects: runs after their teardown began.
    std::atexit(atExit);
}

} // namespace

extern "C" [[noreturn]] void _exit(int status)
{
    atTheEnd("_exit");
    using Exit = void (*)(int);
    const auto real = reinterpret_cast<Exit>(::dlsym(RTLD_NEXT, "_exit"));
    real(status);
    __builtin_unreachable();
}
