#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstdint>

class RenderTexture;

// Bits of the pool's options.
enum TemporaryTextureOptions
{
    kTempTextureCube = 1,
    kTempTextureScriptCreated = 2,
};

// Render textures lent for a frame or less: a released texture is lent again for the same description and
// dropped once it has gone unused for a number of frames.
class TemporaryRenderTexturePool
{
public:
    // Frames an unused texture stays pooled before the per-frame release drops it.
    static constexpr int kUnusedFramesBeforeRelease = 15;

    ~TemporaryRenderTexturePool();

    // Sizes of 0 or less are the current camera's pixel size divided by their absolute value (null without a
    // current camera); sample counts other than 1, 2, 4, 8 and cubes that are not square powers of two give null.
    RenderTexture* Get(int width, int height, int depthFormat, int colorFormat, int options, int readWrite,
                       int antiAliasing);
    // Gives a lent texture back; any other is reported.
    void Release(RenderTexture* texture);
    // Destroys the textures not lent out that went unused for at least that many frames (0: all of them).
    void ReleaseUnused(int frames);
    void ReleaseAll();
    // Once per frame: counts the frame and releases what went unused for kUnusedFramesBeforeRelease frames.
    void UpdateFrame();

    int GetPooledCount() const { return static_cast<int>(m_Entries.size()); }

private:
    struct Description
    {
        int width;
        int height;
        int depthFormat;
        int colorFormat;
        int options;
        int readWrite;
        int antiAliasing;
        bool operator==(const Description& other) const = default;
    };
    struct Entry
    {
        Description description;
        int instanceID;
        int lastUsedFrame;
        bool lent;
    };

    RenderTexture* Make(const Description& description);
    void DestroyEntry(size_t index);

    dynamic_array<Entry> m_Entries;
    int m_Frame = 0;
    int m_MadeCount = 0;
};

TemporaryRenderTexturePool* GetTemporaryRenderTexturePool();
void CreateTemporaryRenderTexturePool();
void DestroyTemporaryRenderTexturePool();
