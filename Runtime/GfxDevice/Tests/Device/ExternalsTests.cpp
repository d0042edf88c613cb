#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string> g_External;
int g_UploadRunsLeft = 0;

void Note(const char* what, int value)
{
    g_External.push_back(std::string(what) + " " + std::to_string(value));
}

GfxDeviceExternals RecordingExternals()
{
    GfxDeviceExternals externals;
    externals.issuePluginRenderEvent = [](int value) { Note("plugin", value); };
    externals.runVRDeviceEvent = [](int value) { Note("vrEvent", value); };
    externals.runVRFrameSubmit = [](int value) { Note("vrSubmit", value); };
    externals.runVRPluginCall = [](int value) { Note("vrPlugin", value); };
    externals.runAsyncUploads = [](int slice, int size) {
        Note("upload", slice * 1000 + size);
        --g_UploadRunsLeft;
    };
    externals.isAsyncUploadDone = [](uint32_t, uint32_t) { return g_UploadRunsLeft <= 0; };
    externals.reloadAllTextures = [](bool unload, bool upload) { Note("textures", unload * 10 + upload); };
    externals.releaseAllRenderTextures = [] { Note("renderTextures", 0); };
    return externals;
}

class DeviceExternals : public testing::Test
{
protected:
    void SetUp() override { g_External.clear(); }
    void TearDown() override { SetGfxDeviceExternals(GfxDeviceExternals()); }
};
} // namespace

TEST_F(DeviceExternals, AbsentModulesMakeTheCallsDoNothing)
{
    RecordingGfxDevice device;
    device.IssuePluginEvent(3);
    device.RunVRDeviceEvent(1);
    device.ProcessAsyncUploads(4, 16);
    EXPECT_TRUE(device.WaitForAsyncUpload(0, 1, 2, 16));
    ReloadGfxResources(kReleaseRenderTextures | kReloadTextures);
    EXPECT_TRUE(g_External.empty());
}

TEST_F(DeviceExternals, CallsReachTheModulesThatAreThere)
{
    SetGfxDeviceExternals(RecordingExternals());
    RecordingGfxDevice device;
    device.IssuePluginEvent(3);
    device.RunVRDeviceEvent(1);
    device.RunVRFrameSubmit(2);
    device.RunVRPluginCall(5);
    device.ProcessAsyncUploads(4, 16);
    g_UploadRunsLeft = 2;
    EXPECT_TRUE(device.WaitForAsyncUpload(0, 1, 2, 32));
    const std::vector<std::string> expected = {"plugin 3",    "vrEvent 1",   "vrSubmit 2", "vrPlugin 5",
                                               "upload 4016", "upload 2032", "upload 2032"};
    EXPECT_EQ(g_External, expected) << "waiting runs the manager in 2 ms slices until the command is done";
}

TEST_F(DeviceExternals, ReloadingResourcesFollowsTheBits)
{
    SetGfxDeviceExternals(RecordingExternals());
    ReloadGfxResources(kReleaseRenderTextures);
    ReloadGfxResources(kReloadTextures);
    EXPECT_EQ(g_External, (std::vector<std::string>{"renderTextures 0", "textures 11"}));
    ReportCapture capture;
    ReloadGfxResources(kReloadShaders);
    EXPECT_TRUE(capture.Contains("Cannot reload shaders on this platform"));
}

TEST_F(DeviceExternals, DynamicGeometryBufferIsMadeOnceOnFirstUse)
{
    RecordingGfxDevice device;
    device.ResetDynamicGeometryForFrame(7);
    device.ResetDynamicGeometryForFrame(8);
    EXPECT_EQ(device.CountCalls("CreateDynamicGeometryBuffer"), 1);
    auto* buffer = static_cast<RecordingDynamicGeometryBuffer*>(device.GetDynamicGeometryBuffer());
    EXPECT_EQ(buffer->lastResetFrame, 8);
    device.ReleaseDynamicGeometryBuffer();
    device.GetDynamicGeometryBuffer();
    EXPECT_EQ(device.CountCalls("CreateDynamicGeometryBuffer"), 2);
}
