// A process killed while it rewrites the settings file must leave a whole file behind: the old
// content or the new one, never a cut one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "settings/NamedSettings.h"
#include "settings/SettingsStore.h"
#include "support/TempProgramFolder.h"

namespace {

class SettingsStoreKillTest : public TempProgramFolder {};

// Values the writer alternates between; long and short so that every rewrite changes the length.
std::string PlayName(unsigned i) { return i % 2 ? std::string(700, 'L') : "short name"; }
std::string PlayUrl(unsigned i) {
    return "videoid=" + std::to_string(i) + std::string(i % 3 * 200, 'u');
}

[[noreturn]] void WriteForever() {
    SettingsStore store;
    for (unsigned i = 1;; ++i) {
        store.SetPlayName(PlayName(i));
        store.SetPlayUrl(PlayUrl(i));
        store.SetPlayerId(i);
        store.SetParserKeyId(i);
    }
}

TEST_F(SettingsStoreKillTest, KilledWriterLeavesAWholeFile) {
    SettingsStore store;
    store.SetPlayName(PlayName(0));
    store.SetPlayUrl(PlayUrl(0));
    store.SetPlayerId(0);
    store.SetParserKeyId(0);
    store.SetEulaAccepted();

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayUs(500, 40000);
    for (int round = 0; round < 20; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) WriteForever();
        usleep(static_cast<useconds_t>(delayUs(random)));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::string content = ReadFile(Playlists() + "db");
        ASSERT_GE(content.size(), 4u);
        EXPECT_EQ(content.substr(content.size() - 4), "#$#$") << "round " << round;

        // Every record reads without a message, and each value is one the writer stored.
        int32_t id = store.GetPlayerId();
        ASSERT_GE(id, 0) << "round " << round;
        std::string name = store.GetPlayName();
        EXPECT_TRUE(name == PlayName(0) || name == PlayName(1)) << "round " << round;
        std::string url = store.GetPlayUrl();
        EXPECT_EQ(url.rfind("videoid=", 0), 0u) << "round " << round;
        EXPECT_GE(store.GetParserKeyId(), -1);
        EXPECT_TRUE(store.IsEulaAccepted()) << "round " << round;
        EXPECT_EQ(content.find("#$#$QeloPlayURL"), content.find("#$#$")) << "record order kept";
        EXPECT_TRUE(TakeMessages().empty()) << "round " << round;

        // The store goes on working after the kill.
        store.SetPlayerId(0);
        EXPECT_EQ(store.GetPlayerId(), 0);
    }
}

}  // namespace
