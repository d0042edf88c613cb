#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class Image;
class ImageBuffer;

// The picture a script asked for (Runtime/Files/ScreenshotRequest.h) taken at the end of the frame's rendering,
// optionally n x n times the screen's size, and written as PNG by one saver thread, so the frame never waits for
// the disk. Main thread, except the store itself.

// A texture's mip bias as it was before a super-size capture sharpened it.
struct SavedTextureSetting
{
    int32_t instanceID;
    float mipBias;
};

// The largest result a super-size capture allocates (factor 16 at 1920 x 1080 would need 2.1 GB).
constexpr size_t kMaxScreenshotBytes = size_t(512) << 20;

// Called once per frame after display 0's cameras, canvases and GUI: nothing without a pending request; else the
// picture is taken, its store started after the previous one ended, and the request cleared either way
// ("Failed to capture screen shot" when the device could not read it).
void CaptureScreenshotIfRequested();
// The back buffer at the screen's size, or factor n (2 to 16) times it; null when it cannot be had.
std::unique_ptr<Image> CaptureScreenshot(int superSize);
// Places a tile of a super-size capture: tile pixel (x, y) goes to target pixel (x n + column, y n + row).
void CopyScreenshotTile(const ImageBuffer& tile, ImageBuffer& target, int column, int row, int n);
// Forces anisotropy 16 and adds the delta to the mip bias of every mip-mapped 2D texture, remembering the old values;
// the restore puts back what the list and the limits hold (a texture destroyed meanwhile is skipped).
void ApplySuperSizeTextureSettings(float biasDelta, int& savedMinimum, int& savedMaximum,
                                   dynamic_array<SavedTextureSetting>& saved);
void RestoreSuperSizeTextureSettings(int savedMinimum, int savedMaximum,
                                     const dynamic_array<SavedTextureSetting>& saved);
// Starts the store of the image to the path on the saver thread, after the previous store ended.
void StartScreenshotStore(const char* path, std::unique_ptr<Image> image);
// Waits for a running store to end; at once when none runs.
void WaitForScreenshotStore();
// The engine clean-up, once the objects are gone: the last store ends and the kept capture image goes.
void EndScreenshots();
