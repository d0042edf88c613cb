#include "Platform/Win32/SingleInstance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

TEST(SingleInstance, NamesKeepTheLastThirtyCharactersAsLettersDigitsAndDashes)
{
    EXPECT_STREQ(MakeSingleInstanceName("/opt/games/My Game/orbel-player.x86_64").c_str(),
                 "es-My-Game-orbel-player-x86-64");
    EXPECT_STREQ(MakeSingleInstanceName("/a/b").c_str(), "-a-b");
    EXPECT_STREQ(MakeSingleInstanceName("../../etc/passwd").c_str(), "------etc-passwd");
}

TEST(SingleInstance, TheFirstGuardHoldsTheNameUntilItGoes)
{
    char pattern[] = "/tmp/orbel-single-instance-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = previous ? previous : "";
    setenv("XDG_RUNTIME_DIR", pattern, 1);
    {
        SingleInstance first("game-one");
        EXPECT_EQ(std::string(first.GetLockPath().c_str()), std::string(pattern) + "/game-one-SingleInstanceMutex");
        EXPECT_FALSE(first.IsAnotherInstanceRunning());
        {
            SingleInstance second("game-one");
            EXPECT_TRUE(second.IsAnotherInstanceRunning());
            SingleInstance other("game-two");
            EXPECT_FALSE(other.IsAnotherInstanceRunning());
        }
        // A guard that asked once keeps its answer.
        EXPECT_FALSE(first.IsAnotherInstanceRunning());
    }
    SingleInstance afterwards("game-one");
    EXPECT_FALSE(afterwards.IsAnotherInstanceRunning());

    if (previous)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(pattern);
}
