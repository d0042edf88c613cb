#include "Runtime/Player/Program/ScreenshotCapture.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Files/ScreenshotRequest.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/Program/DisplayRendering.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureSettings.h"

#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kMaxSuperSize = 16;
constexpr int kCaptureAniso = 16;

struct StoreJob
{
    EngineString path;
    std::unique_ptr<Image> image;
};

Thread g_ScreenshotStoreThread;
// The job of the store that runs or ran last; the main thread takes it back once the thread has ended.
StoreJob* g_StoreJob = nullptr;
// The last screen-sized capture's image, kept once its store ended: a fresh one costs the main thread more than
// the read-back itself (every page is touched and cleared).
std::unique_ptr<Image> g_SpareCapture;
std::atomic<unsigned> g_TemporaryCounter{0};

// Written beside the target under a name of its own and renamed over it, so a failed write leaves no half file; a
// target that is no regular file (a folder, a device, a link) is kept.
bool WriteFileReplacing(const EngineString& path, const dynamic_array<uint8_t>& bytes)
{
    struct stat existing;
    if (lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
        return false;
    const std::string temporary = std::string(path.c_str()) + ".tmp" + std::to_string(getpid()) + "-" +
                                  std::to_string(g_TemporaryCounter.fetch_add(1));
    const int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file < 0)
        return false;
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t step = write(file, bytes.data() + written, bytes.size() - written);
        if (step <= 0)
            break;
        written += size_t(step);
    }
    const bool complete = written == bytes.size();
    if (close(file) != 0 || !complete || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Converts a copy, so the captured image stays as it was for the next capture to reuse.
void* StoreScreenshot(void* data)
{
    const StoreJob& job = *static_cast<const StoreJob*>(data);
    Image converted(job.image->GetWidth(), job.image->GetHeight(), kTexFormatRGB24);
    ImageBuffer::BlitImage(converted, *job.image);
    dynamic_array<uint8_t> encoded;
    if (!converted.IsValid() || !EncodeImageToPNG(converted, encoded) || !WriteFileReplacing(job.path, encoded))
        ORBEL_ERROR("Failed to store screen shot");
    return nullptr;
}

// A screen-sized image: the spare one when it has the size, else a new one.
std::unique_ptr<Image> TakeCaptureImage(int width, int height)
{
    std::unique_ptr<Image> image = std::move(g_SpareCapture);
    if (image && image->GetWidth() == width && image->GetHeight() == height)
        return image;
    return std::make_unique<Image>(width, height, kTexFormatRGBA32);
}

// A camera's place and projection as the super-size renders found them.
struct SavedCamera
{
    int32_t instanceID;
    Rectf viewport;
};

Camera* ResolveCamera(int32_t instanceID)
{
    return PPtr<Camera>(instanceID);
}

// Shifts every remembered camera's projection by the tile's fraction of a pixel: column j of n moves it by
// (j / n - 0.5) of a pixel in x, row i likewise in y.
void OffsetCameraProjections(const std::vector<SavedCamera>& cameras, int column, int row, int n)
{
    for (const SavedCamera& saved : cameras) {
        Camera* camera = ResolveCamera(saved.instanceID);
        if (camera == nullptr)
            continue;
        camera->ResetProjectionMatrix();
        const Rectf pixels = camera->GetPixelRect();
        Matrix4x4f projection = camera->GetProjectionMatrix();
        const float dx = pixels.width > 0 ? (float(column) / n - 0.5f) / (pixels.width * 0.5f) : 0.0f;
        const float dy = pixels.height > 0 ? (float(row) / n - 0.5f) / (pixels.height * 0.5f) : 0.0f;
        if (camera->GetOrthographic()) {
            projection[12] -= dx;
            projection[13] -= dy;
        } else {
            projection[8] += dx;
            projection[9] += dy;
        }
        camera->SetProjectionMatrix(projection);
    }
}

void RunHook(PlayerLoopCallbacks::Hook hook)
{
    if (hook)
        hook();
}

std::unique_ptr<Image> CaptureSuperSize(GfxDevice& device, int width, int height, int n)
{
    const size_t resultBytes = size_t(width) * n * size_t(height) * n * 4;
    if (resultBytes > kMaxScreenshotBytes)
        return nullptr;
    auto result = std::make_unique<Image>(width * n, height * n, kTexFormatRGBA32);
    Image tile(width, height, kTexFormatRGBA32);
    if (!result->IsValid() || !tile.IsValid())
        return nullptr;
    const bool sRGBWrite = device.GetSRGBWrite();

    std::vector<SavedCamera> cameras;
    for (const PPtr<Camera>& reference : GetCameraRenderList().GetOnscreenCameras())
        if (const Camera* camera = reference)
            cameras.push_back({camera->GetInstanceID(), camera->GetNormalizedViewportRect()});

    int savedMinimum = 1;
    int savedMaximum = 16;
    dynamic_array<SavedTextureSetting> textures;
    ApplySuperSizeTextureSettings(std::log(float(n)) / -0.6931472f - 1.0f, savedMinimum, savedMaximum, textures);

    bool readAll = true;
    const PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
    for (int row = 0; row < n && readAll; ++row)
        for (int column = 0; column < n && readAll; ++column) {
            OffsetCameraProjections(cameras, column, row, n);
            RunHook(hooks.CanvasLateUpdate);
            RunHook(hooks.CanvasPostLateUpdate);
            RunHook(hooks.CanvasPreRenderLate);
            RenderDisplayContent(0);
            readAll = device.CaptureScreenshot(0, 0, width, height, tile.GetImageData());
            if (readAll)
                CopyScreenshotTile(tile, *result, column, row, n);
        }

    RestoreSuperSizeTextureSettings(savedMinimum, savedMaximum, textures);
    // Every camera gets its place and its implicit projection back: the last tile's offset would otherwise shift
    // all later frames.
    for (const SavedCamera& saved : cameras)
        if (Camera* camera = ResolveCamera(saved.instanceID)) {
            camera->SetNormalizedViewportRect(saved.viewport);
            camera->ResetProjectionMatrix();
        }
    device.SetSRGBWrite(sRGBWrite);
    return readAll ? std::move(result) : nullptr;
}
} // namespace

void CopyScreenshotTile(const ImageBuffer& tile, ImageBuffer& target, int column, int row, int n)
{
    const int width = tile.GetWidth();
    const int height = tile.GetHeight();
    if (n < 1 || column < 0 || row < 0 || column >= n || row >= n || target.GetWidth() < width * n ||
        target.GetHeight() < height * n || !tile.IsValid() || !target.IsValid())
        return;
    for (int y = 0; y < height; ++y) {
        const uint32_t* source = reinterpret_cast<const uint32_t*>(tile.GetRowPtr(y));
        uint32_t* destination = reinterpret_cast<uint32_t*>(target.GetRowPtr(y * n + row));
        for (int x = 0; x < width; ++x)
            destination[x * n + column] = source[x];
    }
}

void ApplySuperSizeTextureSettings(float biasDelta, int& savedMinimum, int& savedMaximum,
                                   dynamic_array<SavedTextureSetting>& saved)
{
    ObjectPtrArray textures(kMemTempAlloc);
    FindObjectsOfClass(Texture::kClassID, textures, false);
    saved.resize_uninitialized(textures.size());
    GetAnisoLimits(savedMinimum, savedMaximum);
    SetAnisoLimits(kCaptureAniso, kCaptureAniso);
    for (size_t i = 0; i < textures.size(); ++i) {
        Texture& texture = static_cast<Texture&>(*textures[i]);
        saved[i] = {texture.GetInstanceID(), texture.GetMipMapBias()};
        if (texture.HasMipLevels() && texture.GetDimension() == 2)
            texture.GetSettings().m_MipBias += biasDelta;
        texture.ApplySamplingSettings();
    }
}

void RestoreSuperSizeTextureSettings(int savedMinimum, int savedMaximum,
                                     const dynamic_array<SavedTextureSetting>& saved)
{
    SetAnisoLimits(savedMinimum, savedMaximum);
    for (const SavedTextureSetting& setting : saved)
        if (Texture* texture = PPtr<Texture>(setting.instanceID)) {
            texture->GetSettings().m_MipBias = setting.mipBias;
            texture->ApplySamplingSettings();
        }
}

std::unique_ptr<Image> CaptureScreenshot(int superSize)
{
    GfxDevice* device = GetGfxDevice();
    const ScreenManagerWin* screen = GetScreenManager();
    if (device == nullptr || screen == nullptr)
        return nullptr;
    const int width = screen->GetWidth();
    const int height = screen->GetHeight();
    if (width <= 0 || height <= 0)
        return nullptr;
    const int n = superSize > kMaxSuperSize ? kMaxSuperSize : superSize;
    if (n >= 2)
        return CaptureSuperSize(*device, width, height, n);
    if (size_t(width) * size_t(height) * 4 > kMaxScreenshotBytes)
        return nullptr;
    std::unique_ptr<Image> image = TakeCaptureImage(width, height);
    if (!image->IsValid() || !device->CaptureScreenshot(0, 0, width, height, image->GetImageData())) {
        g_SpareCapture = std::move(image);
        return nullptr;
    }
    return image;
}

void CaptureScreenshotIfRequested()
{
    const ScreenshotRequest& request = GetScreenshotRequest();
    if (request.path.empty())
        return;
    // Saves never overlap: the previous one ends first, and its image may serve this capture.
    WaitForScreenshotStore();
    std::unique_ptr<Image> image = CaptureScreenshot(request.superSize);
    if (image)
        StartScreenshotStore(request.path.c_str(), std::move(image));
    else
        ORBEL_ERROR("Failed to capture screen shot");
    ClearScreenshotRequest();
}

void StartScreenshotStore(const char* path, std::unique_ptr<Image> image)
{
    WaitForScreenshotStore();
    g_StoreJob = new StoreJob{EngineString(path), std::move(image)};
    g_ScreenshotStoreThread.SetName("Screenshot");
    g_ScreenshotStoreThread.Run(&StoreScreenshot, g_StoreJob);
}

void WaitForScreenshotStore()
{
    g_ScreenshotStoreThread.WaitForExit(true);
    if (g_StoreJob == nullptr)
        return;
    // Only a screen-sized image is kept; a super-size result goes at once.
    const ScreenManagerWin* screen = GetScreenManager();
    if (screen && g_StoreJob->image->GetWidth() == screen->GetWidth() &&
        g_StoreJob->image->GetHeight() == screen->GetHeight())
        g_SpareCapture = std::move(g_StoreJob->image);
    delete g_StoreJob;
    g_StoreJob = nullptr;
}

void EndScreenshots()
{
    WaitForScreenshotStore();
    g_SpareCapture.reset();
}
