// Preloaded into the program to stand for a file system whose lock service is
// away (a network home without it): flock fails with ENOLCK for every file
// under $QUORVEL_TEST_NO_FLOCK_UNDER, and works as usual elsewhere.
#include <dlfcn.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

extern "C" int flock(int fd, int operation)
{
    const char* under = std::getenv("QUORVEL_TEST_NO_FLOCK_UNDER");
    if (under && *under) {
        char link[64];
        char path[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t length = ::readlink(link, path, sizeof path - 1);
        const size_t prefix = std::strlen(under);
        if (length > 0) {
            path[length] = '\0';
            if (std::strncmp(path, under, prefix) == 0 && (path[prefix] == '/' || path[prefix] == '\0')) {
                errno = ENOLCK;
                return -1;
            }
        }
    }
    using Flock = int (*)(int, int);
    static const Flock real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
    return real(fd, operation);
}
