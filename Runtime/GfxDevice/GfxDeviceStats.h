#pragma once

#include <cstdint>

// Frame statistics. The device keeps a current and a saved copy; while the recording flag is off none of
// the counters changes, except the SetPass count, which the device counts always.
struct GfxDeviceStats
{
    struct DrawStats
    {
        int calls;
        int ranges;
        int64_t triangles;
        int64_t primitives;
        int64_t vertices;
    };
    struct BatchStats
    {
        int batches;
        int batchedCalls;
        int64_t triangles;
        int64_t vertices;
    };
    struct UploadStats
    {
        int vertexUploads;
        int64_t vertexUploadBytes;
        int indexUploads;
        int64_t indexUploadBytes;
    };
    struct ScreenStats
    {
        int width = 64;
        int height = 64;
        int colorBytes = 4;
        int depthBytes = 4;
        int backBufferBytes = 4;
        int samples = 0;
    };

    bool recording = false;
    DrawStats draws = {};
    BatchStats dynamicBatching = {};
    uint64_t dynamicBatchTicks = 0;
    BatchStats staticBatching = {};
    int setPassCalls = 0;
    int renderTargetChanges = 0;
    UploadStats uploads = {};
    double frameStartTime = 0.0;
    double renderTime = 0.0;
    ScreenStats screen;

    // Zeroes every counter and time; keeps the screen statistics.
    void ResetCounters();
    // Negative byte or sample counts leave their field unchanged.
    void SetScreenParams(int width, int height, int colorBytes, int depthBytes, int backBufferBytes, int samples);
    int64_t GetScreenMemory() const;

    // One draw of the given primitive and vertex counts.
    void AddDraw(int ranges, int64_t primitives, int64_t triangles, int64_t vertices);
    void AddBatch(BatchStats& batching, int triangles, int vertices, int batchedCalls);
    // One buffer upload of the given kind (0 vertex, 1 index).
    void AddUpload(int kind, int64_t bytes);
    void AddVertexUpload(int64_t bytes);
    void AddIndexUpload(int64_t bytes);
};
