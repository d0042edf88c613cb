// Native plug-ins beside the real device as the program joins them: device events and render events reach a
// loaded plug-in through the device layer.
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/TestCommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/EngineServices.h"
#include "Runtime/Player/Program/EngineGlue.h"
#include "Runtime/Plugins/PluginManager.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>

namespace {
EngineString g_DataFolder;
}

TEST(PlayerPluginGlue, PluginsHearTheRealDeviceAndRunItsRenderEvents)
{
    TemporaryFolder data;
    LocalFileSystemScope<> fileSystem;
    g_DataFolder = data.Path();
    SetDataFolderPathQuery([] { return g_DataFolder; });
    // Plug-in names are kept for the process: each run takes a name of its own.
    static int s_Runs = 0;
    const std::string name = "Recorder" + std::to_string(++s_Runs);
    std::filesystem::create_directories((data / "Plugins").c_str());
    std::filesystem::copy_file(ORBEL_PLUGIN_RECORDER, (data / ("Plugins/" + name + ".so")).c_str());
    TestCommandLine commandLine;
    commandLine.Use({"-force-glcore"});
    InstallPlayerEngineServices();
    ReportCapture log;

    void* module = nullptr;
    FindAndLoadPlugin(name.c_str(), &module);
    ASSERT_NE(module, nullptr);
    PlayerGraphicsDevice* shell = GetPlayerGraphicsDevice();
    ASSERT_TRUE(shell->Create(false)) << log.Finish();
    ASSERT_EQ(GetGfxDevice()->GetRenderer(), kGfxRendererOpenGLCore) << log.Finish();
    GetGfxDevice()->IssuePluginEvent(7);
    shell->Destroy();
    const std::string calls = reinterpret_cast<const char* (*)()>(dlsym(module, "FixtureLog"))();
    log.Finish();
    // The device announces itself while it is being made, before it is installed: no native pointer yet.
    EXPECT_EQ(calls.substr(0, calls.rfind("device")), "load\nqueue null\ndevice null 17 0\nrender 7\n");
    EXPECT_EQ(calls.substr(calls.rfind(" 17 ")), " 17 1\n") << calls;
    SetDataFolderPathQuery(nullptr);
}
