/*
 * Starts a helper program with its standard output on a pipe, reads its first line within a
 * deadline, and stops it. spawnWithOutput hands back the pid and the read end. The caller passes
 * that descriptor to readLine, and later passes the pid to stopProcess, which also reaps the
 * child.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace quorvel::test {

pid_t spawnWithOutput(const QList<QByteArray>& arguments, int* readEnd, QString* error)
{
    // O_CLOEXEC keeps both pipe ends out of the new program; the copy dup2 makes on standard
    // output lacks that flag, so only that one survives execv.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    // argv is built before fork so the child has nothing to allocate.
    std::vector<char*> argv;
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    // Taken before fork: if the parent died before prctl took effect, getppid no longer matches
    // and the child quits with 127 instead of running on orphaned.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(fds[1], STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent's write end is already closed here, so once the child exits, a read on the read
    // end sees end of file.
    if (pid < 0) {
        ::close(fds[0]);
        *error = QStringLiteral("cannot start %1: %2").arg(QString::fromLocal8Bit(arguments.first()),
                                                          QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    *readEnd = fds[0];
    return pid;
}

// The first line the child writes, waiting at most `limit`.
QByteArray readLine(int fd, std::chrono::milliseconds limit)
{
    QByteArray line;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // One byte per read, so nothing past the newline is taken from the pipe; a time-out, end of
    // file or read error ends the loop and returns what was read so far, trimmed.
    while (!line.endsWith('\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd poller{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&poller, 1, int(left.count())) <= 0)
            break;
        char c = 0;
        if (::read(fd, &c, 1) != 1)
            break;
        line.append(c);
    }
    return line.trimmed();
}

void stopProcess(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    // 200 checks 10 ms apart give the two seconds of grace before SIGKILL; a waitpid that returns
    // the pid has already reaped the child.
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace quorvel::test
