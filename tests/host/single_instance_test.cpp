// The one-copy guard inside one process: the lock is the kernel's, so what a
// lock file names decides nothing, and a copy on its way out sends later
// starts to wait instead of to its window.
#include "single_instance.h"

#include "support/loopback_http_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>

#include <future>

#include <gtest/gtest.h>

using quorvel::SingleInstance;

namespace {

// Asks from a thread of its own, as a later start does from its own
// process, while this thread's event loop lets the running copy answer.
SingleInstance::Answer askFromAnotherStart(const QString& folder)
{
    std::future<SingleInstance::Answer> answer = std::async(std::launch::async, [folder] {
        SingleInstance start(folder);
        return start.askRunningCopyToShow(QDeadlineTimer(SingleInstance::kAnswerBound));
    });
    EXPECT_TRUE(quorvel::test::waitUntil(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000));
    return answer.get();
}

} // namespace

// Inside a sandbox every start may get the same small process id: a lock
// file left by a crash then names the very process that starts.
TEST(SingleInstance, ALockFileNamingTheStartingProcessDoesNotKeepItOut)
{
    QTemporaryDir folder;
    QFile left(folder.filePath(SingleInstance::kLockFileName));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    // As the program itself writes it: its id, its name, the machine.
    left.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n'
               + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n'
               + QSysInfo::machineHostName().toUtf8() + '\n');
    left.close();

    SingleInstance instance(folder.path());
    EXPECT_TRUE(instance.acquire());
    SingleInstance second(folder.path());
    EXPECT_FALSE(second.acquire()) << "the folder is held now";
}

TEST(SingleInstance, ACopyThatBeganToQuitTellsLaterStartsSoAndNoLongerShowsItsWindow)
{
    QTemporaryDir folder;
    auto running = std::make_unique<SingleInstance>(folder.path());
    ASSERT_TRUE(running->acquire());
    EXPECT_TRUE(running->listenFailure().isEmpty()) << running->listenFailure().toStdString();
    QSignalSpy shown(running.get(), &SingleInstance::showRequested);

    EXPECT_EQ(askFromAnotherStart(folder.path()), SingleInstance::Answer::shown);
    EXPECT_EQ(shown.count(), 1);

    running->beginQuit();
    EXPECT_EQ(askFromAnotherStart(folder.path()), SingleInstance::Answer::quitting);
    EXPECT_EQ(shown.count(), 1) << "a closing window is not brought forward";
    SingleInstance next(folder.path());
    EXPECT_FALSE(next.acquire()) << "the quitting copy still holds the folder";

    running.reset();
    EXPECT_TRUE(next.acquire()) << "the folder is free once the copy has gone";
    EXPECT_TRUE(QFile::exists(folder.filePath(SingleInstance::kLockFileName))) << "the next copy holds its own";
}

// A home reached through a link, or spelt another way, is one folder: every
// path to it names the same socket.
TEST(SingleInstance, EveryPathToAFolderNamesTheSameSocket)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.filePath("real/quorvel")));
    ASSERT_TRUE(QDir().mkpath(root.filePath("other/quorvel")));
    ASSERT_TRUE(QFile::link(root.filePath("real"), root.filePath("linked")));
    const QString socket = SingleInstance::serverPath(root.filePath("real/quorvel"));
    EXPECT_EQ(SingleInstance::serverPath(root.filePath("linked/quorvel")), socket);
    EXPECT_EQ(SingleInstance::serverPath(root.filePath("other/../real/quorvel/")), socket);
    EXPECT_NE(SingleInstance::serverPath(root.filePath("other/quorvel")), socket);
}
