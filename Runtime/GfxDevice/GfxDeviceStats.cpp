#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include "Runtime/GfxDevice/GfxBuffer.h"

#include <algorithm>

void GfxDeviceStats::ResetCounters()
{
    ScreenStats kept = screen;
    bool wasRecording = recording;
    *this = GfxDeviceStats();
    screen = kept;
    recording = wasRecording;
}

void GfxDeviceStats::SetScreenParams(int width, int height, int colorBytes, int depthBytes, int backBufferBytes,
                                     int samples)
{
    screen.width = width;
    screen.height = height;
    if (colorBytes >= 0)
        screen.colorBytes = colorBytes;
    if (depthBytes >= 0)
        screen.depthBytes = depthBytes;
    if (backBufferBytes >= 0)
        screen.backBufferBytes = backBufferBytes;
    if (samples >= 0)
        screen.samples = samples;
}

int64_t GfxDeviceStats::GetScreenMemory() const
{
    int64_t perPixel = static_cast<int64_t>(screen.colorBytes + screen.depthBytes) * std::max(screen.samples, 1) +
                       screen.backBufferBytes;
    return static_cast<int64_t>(screen.width) * screen.height * perPixel;
}

void GfxDeviceStats::AddDraw(int ranges, int64_t primitives, int64_t triangles, int64_t vertices)
{
    if (!recording)
        return;
    ++draws.calls;
    draws.ranges += ranges;
    draws.primitives += primitives;
    draws.triangles += triangles;
    draws.vertices += vertices;
}

void GfxDeviceStats::AddBatch(BatchStats& batching, int triangles, int vertices, int batchedCalls)
{
    if (!recording)
        return;
    ++batching.batches;
    batching.batchedCalls += batchedCalls;
    batching.triangles += triangles;
    batching.vertices += vertices;
}

void GfxDeviceStats::AddUpload(int kind, int64_t bytes)
{
    if (kind == kGfxBufferVertex)
        AddVertexUpload(bytes);
    else if (kind == kGfxBufferIndex)
        AddIndexUpload(bytes);
}

void GfxDeviceStats::AddVertexUpload(int64_t bytes)
{
    if (!recording)
        return;
    ++uploads.vertexUploads;
    uploads.vertexUploadBytes += bytes;
}

void GfxDeviceStats::AddIndexUpload(int64_t bytes)
{
    if (!recording)
        return;
    ++uploads.indexUploads;
    uploads.indexUploadBytes += bytes;
}
