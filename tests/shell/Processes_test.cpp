// The process services behind the process model: whose executable a PID runs, who may be asked to
// quit, and the per-user single-instance lock.
#include "platform/Processes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "support/ScratchFolder.h"

namespace {

TEST(Processes, OnlyProcessesOfThisExecutableAreSignalled) {
    EXPECT_TRUE(RunsThisExecutable(getpid()));
    EXPECT_FALSE(RunsThisExecutable(1));  // init runs another program
    EXPECT_FALSE(RunsThisExecutable(0));
    EXPECT_FALSE(RunsThisExecutable(-1));
    EXPECT_FALSE(AskProcessToQuit(1));
    EXPECT_FALSE(AskProcessToQuit(getpid()));  // never itself

    // A child running another program is not ours to end.
    const pid_t sleeper = fork();
    ASSERT_GE(sleeper, 0);
    if (sleeper == 0) {
        execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 100 && RunsThisExecutable(sleeper); ++i) usleep(10000);
    EXPECT_FALSE(AskProcessToQuit(sleeper));
    kill(sleeper, SIGKILL);
    ProcessExit exit;
    ASSERT_TRUE(WaitForProcess(sleeper, &exit));
    EXPECT_FALSE(exit.exited);
    EXPECT_EQ(exit.signal, SIGKILL);
    EXPECT_FALSE(WaitForProcess(sleeper, &exit));  // no longer a child
}

class InstanceLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        saved_ = old ? old : "";
        hadValue_ = old != nullptr;
        chmod(folder_.Path().c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", folder_.Path().c_str(), 1);
    }
    void TearDown() override {
        if (hadValue_)
            setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    ScratchProgramFolder folder_;
    std::string saved_;
    bool hadValue_ = false;
};

TEST_F(InstanceLockTest, TheSecondHolderIsRefusedUntilTheFirstEnds) {
    // Held by a child process, as a running player holds it.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const bool got = AcquireInstanceLock("QeloZyTest") == InstanceLock::Acquired;
        (void)!write(ready[1], got ? "y" : "n", 1);
        pause();
        _exit(0);
    }
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');
    EXPECT_EQ(AcquireInstanceLock("QeloZyTest"), InstanceLock::HeldByAnother);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(AcquireInstanceLock("QeloZyTest"), InstanceLock::Acquired);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(InstanceLockTest, AFolderOthersCanWriteIsRefused) {
    chmod(folder_.Path().c_str(), 0777);
    EXPECT_EQ(AcquireInstanceLock("QeloZyTest2"), InstanceLock::Failed);
    chmod(folder_.Path().c_str(), 0700);
}

}  // namespace
