#include "Runtime/Animation/AnimationModule.h"

#include <gtest/gtest.h>

TEST(AnimationModule, InitialiseAndCleanupRunTwice)
{
    InitializeAnimationModule();
    CleanupAnimationModule();
    InitializeAnimationModule();
    CleanupAnimationModule();
}
