#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

TEST(DeviceStats, OnlySetPassCallsCountWhileNotRecording)
{
    RecordingGfxDevice device;
    const GfxDeviceStats& stats = device.GetFrameStats();
    device.CountSetPassCall();
    device.AddDynamicBatchStats(10, 30, 2);
    device.AddStaticBatchStats(10, 30, 2);
    EXPECT_EQ(stats.setPassCalls, 1);
    EXPECT_EQ(stats.dynamicBatching.batches, 0);
    EXPECT_EQ(stats.staticBatching.batchedCalls, 0);

    device.BeginFrameStats();
    device.CountSetPassCall();
    device.AddDynamicBatchStats(10, 30, 2);
    device.AddStaticBatchStats(4, 8, 3);
    device.AddStaticBatchStats(1, 3, 1);
    const DrawBufferRange range = {kPrimitiveTriangles, 0, 6, 0, 0, 4, 0};
    device.DrawBufferRanges(nullptr, nullptr, 0, &range, 1, nullptr, ShaderChannelMap());
    device.EndFrameStats();
    EXPECT_EQ(stats.setPassCalls, 2);
    EXPECT_EQ(stats.dynamicBatching.batches, 1);
    EXPECT_EQ(stats.dynamicBatching.batchedCalls, 2);
    EXPECT_EQ(stats.dynamicBatching.triangles, 10);
    EXPECT_EQ(stats.dynamicBatching.vertices, 30);
    EXPECT_EQ(stats.staticBatching.batches, 2);
    EXPECT_EQ(stats.staticBatching.batchedCalls, 4);
    EXPECT_EQ(stats.staticBatching.triangles, 5);
    EXPECT_EQ(stats.draws.calls, 1);
    EXPECT_EQ(stats.draws.triangles, 2);
    EXPECT_FALSE(stats.recording);
    EXPECT_GE(stats.renderTime, 0.0);
}

TEST(DeviceStats, ResetKeepsTheScreenAndSaveRestoresEverything)
{
    RecordingGfxDevice device;
    GfxDeviceStats& stats = device.GetFrameStats();
    EXPECT_EQ(stats.GetScreenMemory(), 49152) << "64 x 64 with 4 + 4 bytes and a 4-byte back buffer";

    stats.SetScreenParams(100, 50, 8, -1, 4, 4);
    EXPECT_EQ(stats.screen.depthBytes, 4) << "negative values leave fields unchanged";
    EXPECT_EQ(stats.GetScreenMemory(), 100 * 50 * ((8 + 4) * 4 + 4));

    device.BeginFrameStats();
    device.AddStaticBatchStats(1, 3, 1);
    device.CountSetPassCall();
    device.SaveFrameStats();
    device.ResetFrameStats();
    EXPECT_EQ(stats.setPassCalls, 0);
    EXPECT_EQ(stats.staticBatching.batches, 0);
    EXPECT_EQ(stats.screen.width, 100);
    EXPECT_TRUE(stats.recording) << "a reset within a frame keeps recording";

    stats.SetScreenParams(10, 10, -1, -1, -1, -1);
    device.RestoreFrameStats();
    EXPECT_EQ(stats.setPassCalls, 1);
    EXPECT_EQ(stats.staticBatching.batches, 1);
    EXPECT_EQ(stats.screen.width, 100);
    device.EndFrameStats();
}

TEST(DeviceStats, UploadsCountPerBufferKind)
{
    GfxDeviceStats stats;
    stats.AddUpload(kGfxBufferVertex, 100);
    EXPECT_EQ(stats.uploads.vertexUploads, 0);
    stats.recording = true;
    stats.AddUpload(kGfxBufferVertex, 100);
    stats.AddUpload(kGfxBufferIndex, 30);
    stats.AddUpload(kGfxBufferIndex, 2);
    stats.AddUpload(7, 1000);
    EXPECT_EQ(stats.uploads.vertexUploads, 1);
    EXPECT_EQ(stats.uploads.vertexUploadBytes, 100);
    EXPECT_EQ(stats.uploads.indexUploads, 2);
    EXPECT_EQ(stats.uploads.indexUploadBytes, 32);
}
