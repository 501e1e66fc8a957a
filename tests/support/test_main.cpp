#include "support/temp_app_dirs.h"

#include <QGuiApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A crash under load is a fault to find, and it may not come back: the
// dying thread's frames go to stderr before the signal ends the program as
// it would have. Only async-signal-safe calls here (no stdio, no Qt).
void writeText(const char* text)
{
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    static_cast<void>(ignored);
}

void writeNumber(long value)
{
    char digits[24];
    char* at = digits + sizeof(digits);
    *--at = '\0';
    do {
        *--at = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && at > digits);
    writeText(at);
}

extern "C" void reportCrash(int signal)
{
    writeText("\n*** signal ");
    writeNumber(signal);
    writeText(" in thread ");
    writeNumber(long(::syscall(SYS_gettid)));
    writeText(" (the main thread is ");
    writeNumber(long(::getpid()));
    writeText("); its frames:\n");
    void* frames[64];
    const int depth = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, depth, STDERR_FILENO);
    // The handler was reset on entry: the signal now ends the program.
    ::raise(signal);
}

void reportCrashes()
{
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // backtrace() loads its unwinder on first use: done here, not in the handler.
    void* warm[1];
    ::backtrace(warm, 1);
    struct sigaction action {};
    action.sa_handler = reportCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        ::sigaction(signal, &action, nullptr);
#endif
    // The sanitizers report a crash with its frames themselves.
}

} // namespace

int main(int argc, char** argv)
{
    // Nothing a test does may touch the user's own data or settings.
    quorvel::test::isolateProcessFolders();
    reportCrashes();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("quorvel"));
    QGuiApplication::setOrganizationName(QStringLiteral("quorvel"));
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // Work a test left on the pool ends before the application object goes.
    QThreadPool::globalInstance()->waitForDone();
    return status;
}
