#pragma once

// Helper processes of a test (a private bus, an X server, a sound server),
// started and ended by their process id.

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/types.h>

#include <chrono>

namespace quorvel::test {

// Starts `arguments` (the first an absolute path) with its standard output
// on a pipe; returns the pid and the pipe's read end, or -1. The child is
// killed when this process ends, so that a crashed test leaves nothing
// behind.
pid_t spawnWithOutput(const QList<QByteArray>& arguments, int* readEnd, QString* error);

// The first line the child writes, waiting at most `limit`.
QByteArray readLine(int fd, std::chrono::milliseconds limit);

// SIGTERM, then SIGKILL after two seconds; reaps the child.
void stopProcess(pid_t pid);

} // namespace quorvel::test
