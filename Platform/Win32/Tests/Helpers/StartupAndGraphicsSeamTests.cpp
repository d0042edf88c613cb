#include "Platform/Win32/FileVersionInfo.h"
#include "Platform/Win32/GLContextHooks.h"
#include "Platform/Win32/StartupHelpers.h"
#include "Runtime/Foundation/Logging/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {
TEST(StartupHelpers, DebugBreakWaitsForADebugger)
{
    // Without a tracer the trap would end this test program.
    const char* arguments[] = {"player", "-dbgbreak"};
    SetupCommandLine(2, arguments);
    BreakIntoDebuggerIfRequested();
    SetupCommandLine(0, nullptr);
    SUCCEED();
}

TEST(FileVersionInfo, IsNeverLoadedAndGivesEmptyTexts)
{
    FileVersionInfo info(u"Player.exe");
    EXPECT_FALSE(info.IsLoaded());
    EXPECT_EQ(std::u16string(info.GetFileName()), u"Player.exe");
    EXPECT_EQ(info.GetFileVersion().major, 0);
    char16_t buffer[8];
    for (auto getter :
         {&FileVersionInfo::GetCompanyName, &FileVersionInfo::GetProductName, &FileVersionInfo::GetFileDescription}) {
        std::fill(std::begin(buffer), std::end(buffer), u'x');
        EXPECT_FALSE((info.*getter)(buffer, 8));
        EXPECT_TRUE(std::all_of(std::begin(buffer), std::end(buffer), [](char16_t c) { return c == 0; }));
    }
}

int g_Presents = 0;
int g_Releases = 0;
int g_Destroys = 0;

TEST(GLContextHooks, AbsentUntilTheDeviceFillsThem)
{
    g_Presents = g_Releases = g_Destroys = 0;
    bool needsReset = true;
    EXPECT_FALSE(CheckGLContext(&needsReset));
    EXPECT_FALSE(needsReset);
    PresentGraphicsContext();
    ReleaseGLContextForThread();
    DestroyMasterGraphicsContext();

    static const GLContextHooks hooks = {[] { ++g_Presents; }, [] { ++g_Releases; }, [] { return true; },
                                         [] { ++g_Destroys; }};
    SetGLContextHooks(&hooks);
    EXPECT_TRUE(HasMasterGLContext());
    PresentGraphicsContext();
    ReleaseGLContextForThread(); // the device runs directly: the context stays
    EXPECT_EQ(g_Releases, 0);
    SetGfxThreadingMode(kGfxThreadingClientWithWorker);
    ReleaseGLContextForThread();
    DestroyMasterGraphicsContext();
    EXPECT_EQ(g_Presents, 1);
    EXPECT_EQ(g_Releases, 1);
    EXPECT_EQ(g_Destroys, 1);

    SetGfxThreadingMode(kGfxThreadingDirect);
    SetGLContextHooks(nullptr);
    EXPECT_FALSE(HasMasterGLContext());
}
} // namespace
