// Screenshots of the sample on the OpenGL core device without a window: the request a script would make is taken at
// the end of the frame's rendering, n x n times the screen for a super-size, and written by the saver thread; the
// files are read back and compared with the frame the back buffer holds.
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Files/ScreenshotRequest.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Player/Program/ScreenshotCapture.h"
#include "Runtime/Player/Tests/Glue/SampleFrameSupport.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/Textures/TextureSettings.h"

using namespace sample_frame;

namespace {

// A 2 x 1 tile of a factor-2 capture lands on every second pixel of two rows of the 4 x 2 target.
TEST(PlayerScreenshotTiles, ATilePixelLandsOnItsColumnAndRowOfEveryBlock)
{
    struct Case
    {
        int column, row;
        std::array<uint32_t, 8> expected; // the target, bottom row first; 0 is untouched
    };
    const Case cases[] = {
        {1, 0, {0, 0xA1, 0, 0xB1, 0, 0, 0, 0}},
        {0, 1, {0, 0, 0, 0, 0xA1, 0, 0xB1, 0}},
        {0, 0, {0xA1, 0, 0xB1, 0, 0, 0, 0, 0}},
        {1, 1, {0, 0, 0, 0, 0, 0xA1, 0, 0xB1}},
    };
    std::array<uint32_t, 8> all = {};
    for (const Case& c : cases) {
        uint32_t tilePixels[2] = {0xA1, 0xB1};
        std::array<uint32_t, 8> targetPixels = {};
        const ImageBuffer tile(2, 1, 8, kTexFormatRGBA32, tilePixels);
        ImageBuffer target(4, 2, 16, kTexFormatRGBA32, targetPixels.data());
        CopyScreenshotTile(tile, target, c.column, c.row, 2);
        EXPECT_EQ(targetPixels, c.expected) << c.column << ", " << c.row;
        ImageBuffer whole(4, 2, 16, kTexFormatRGBA32, all.data());
        CopyScreenshotTile(tile, whole, c.column, c.row, 2);
    }
    // The four tiles together write every pixel once.
    EXPECT_EQ(std::count(all.begin(), all.end(), 0u), 0);
    // A tile outside the factor or a target too small changes nothing.
    uint32_t tilePixels[2] = {1, 2};
    std::array<uint32_t, 8> untouched = {};
    const ImageBuffer tile(2, 1, 8, kTexFormatRGBA32, tilePixels);
    ImageBuffer target(4, 2, 16, kTexFormatRGBA32, untouched.data());
    CopyScreenshotTile(tile, target, 2, 0, 2);
    CopyScreenshotTile(tile, target, 0, 0, 3);
    EXPECT_EQ(std::count(untouched.begin(), untouched.end(), 0u), 8);
}

// What the super-size renders saw, recorded from the canvas hook that runs before each of them (and once in every
// frame before its cameras).
struct TileRecord
{
    float elements[4]; // projection elements 8, 9, 12, 13 of the watched camera
    bool implicit;
    int minimumAniso, maximumAniso;
    std::vector<float> biases;
};
struct TileWatch
{
    int cameraID = 0;
    std::vector<int> textureIDs;
    std::vector<TileRecord> records;
    int destroyOnFirstTile = 0; // a game object a script destroys during the capture
    PlayerLoopCallbacks::Hook chained = nullptr;
};
TileWatch g_Watch;

void WatchTheRender()
{
    if (g_Watch.chained)
        g_Watch.chained();
    TileRecord record{};
    if (Camera* camera = PPtr<Camera>(g_Watch.cameraID)) {
        const Matrix4x4f& projection = camera->GetProjectionMatrix();
        record = {{projection[8], projection[9], projection[12], projection[13]}, camera->IsProjectionImplicit()};
    }
    GetAnisoLimits(record.minimumAniso, record.maximumAniso);
    for (int id : g_Watch.textureIDs)
        if (const Texture* texture = PPtr<Texture>(id))
            record.biases.push_back(texture->GetMipMapBias());
    g_Watch.records.push_back(record);
    // The first record is the frame's own pass; the second the first tile's.
    if (g_Watch.destroyOnFirstTile != 0 && g_Watch.records.size() == 2) {
        if (Object* doomed = PPtr<Object>(g_Watch.destroyOnFirstTile))
            DestroyObjectWithChecks(doomed);
        g_Watch.destroyOnFirstTile = 0;
    }
}

class Watching
{
public:
    explicit Watching(int cameraID)
    {
        g_Watch = TileWatch();
        g_Watch.cameraID = cameraID;
        g_Watch.chained = GetPlayerLoopCallbacks().CanvasPreRenderLate;
        GetPlayerLoopCallbacks().CanvasPreRenderLate = &WatchTheRender;
    }
    ~Watching() { GetPlayerLoopCallbacks().CanvasPreRenderLate = g_Watch.chained; }
    Watching(const Watching&) = delete;
    Watching& operator=(const Watching&) = delete;
};

// A folder of the test's own as the current folder, where requests may write.
class ShotFolder
{
public:
    ShotFolder()
        : m_Folder(std::filesystem::temp_directory_path() / ("orbel-shots-" + std::to_string(getpid()))),
          m_Previous(std::filesystem::current_path())
    {
        std::filesystem::create_directories(m_Folder);
        std::filesystem::current_path(m_Folder);
    }
    ~ShotFolder()
    {
        std::filesystem::current_path(m_Previous);
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
    ShotFolder(const ShotFolder&) = delete;
    ShotFolder& operator=(const ShotFolder&) = delete;
    std::filesystem::path operator/(const char* name) const { return m_Folder / name; }

private:
    std::filesystem::path m_Folder;
    std::filesystem::path m_Previous;
};

// The shots' error lines, counted as the log hears them (the store's come from the saver thread).
std::atomic<int> g_StoreFailures{0};
std::atomic<int> g_CaptureFailures{0};
void CountShotFailures(const EngineString& message, const EngineString&, LogType, bool)
{
    if (std::strstr(message.c_str(), "Failed to store screen shot"))
        ++g_StoreFailures;
    if (std::strstr(message.c_str(), "Failed to capture screen shot"))
        ++g_CaptureFailures;
}
struct FailureListener
{
    FailureListener() { EngineEventCallbacks::Get().logMessage.Register(&CountShotFailures); }
    ~FailureListener() { EngineEventCallbacks::Get().logMessage.Unregister(&CountShotFailures); }
    FailureListener(const FailureListener&) = delete;
    FailureListener& operator=(const FailureListener&) = delete;
};

Camera* WatchedCamera()
{
    for (const PPtr<Camera>& camera : GetCameraRenderList().GetOnscreenCameras())
        if (Camera* found = camera; found && std::string(found->GetName()) == "Main Camera")
            return found;
    return nullptr;
}

Picture ReadShot(const std::filesystem::path& path)
{
    Picture picture;
    EXPECT_TRUE(ReadPng(path, picture)) << path;
    return picture;
}

template <typename T> T* MakeTexture(bool mipmaps)
{
    T* texture = static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if constexpr (std::is_same_v<T, Texture2D>)
        texture->InitTexture(8, 8, kTexFormatRGBA32, mipmaps ? Texture2D::kMipmapMask : 0);
    else if constexpr (std::is_same_v<T, Cubemap>)
        texture->InitTexture(8, 8, kTexFormatRGBA32, mipmaps ? Texture2D::kMipmapMask : 0);
    else
        texture->InitTexture(8, 8, 8, kTexFormatRGBA32, mipmaps);
    texture->SetMipMapBias(0.5f);
    return texture;
}
} // namespace

// The shots of a few frames of the sample: the taken frame as the screen holds it, a super-size's tiles and their
// shifted renders, the textures sharpened for them and put back, and the failures that leave no file.
TEST(PlayerScreenshot, ARequestIsTakenAtTheFramesEndAndWrittenByTheSaver)
{
    REQUIRE_FRESH_RUNTIME();
    // No store ever ran: the wait returns at once.
    WaitForScreenshotStore();
    // The current folder, where requests may write; the file system takes relative names against the data folder.
    const ShotFolder folder;
    ReportCapture log;
    const FailureListener failures;
    SampleOnGLCore sample;
    ASSERT_TRUE(sample.Start(ORBEL_SAMPLE_DATA)) << sample.failure;
    TestFrames run;
    for (int pass = 0; pass < 3; ++pass)
        run.Run();
    Camera* camera = WatchedCamera();
    ASSERT_NE(camera, nullptr);
    const Matrix4x4f implicitProjection = camera->GetProjectionMatrix();
    const Rectf pixels = camera->GetPixelRect();

    // A frame at the screen's size equals the back buffer it was read from, rows in order.
    ASSERT_TRUE(RequestScreenshot((folder / "plain.png").c_str(), 1));
    std::unique_ptr<Image> frame = run.RunAndRead();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(GetScreenshotRequest().path.empty());
    WaitForScreenshotStore();
    const Picture plain = ReadShot(folder / "plain.png");
    EXPECT_EQ(plain.width, kDefaultMainWindowWidth);
    EXPECT_EQ(plain.height, kDefaultMainWindowHeight);
    EXPECT_EQ(plain.rgb, FromImage(*frame).rgb);

    // Of two requests in a frame the second is written, with its factor. Its last tile (column 1, row 1) is the
    // unshifted render the back buffer keeps; the other tiles see the scene half a pixel away, so edges differ.
    const Texture2D* mipmapped = MakeTexture<Texture2D>(true);
    const Texture2D* flat = MakeTexture<Texture2D>(false);
    const Cubemap* cube = MakeTexture<Cubemap>(true);
    const Texture3D* volume = MakeTexture<Texture3D>(true);
    GameObject* extra = CreateGameObjectWithComponents("Extra Camera", "Transform", "Camera", nullptr);
    ASSERT_NE(extra, nullptr);
    int minimumAniso = 0, maximumAniso = 0;
    GetAnisoLimits(minimumAniso, maximumAniso);
    {
        const Watching watch(camera->GetInstanceID());
        g_Watch.textureIDs = {mipmapped->GetInstanceID(), flat->GetInstanceID(), cube->GetInstanceID(),
                              volume->GetInstanceID()};
        g_Watch.destroyOnFirstTile = extra->GetInstanceID();
        ASSERT_TRUE(RequestScreenshot((folder / "first.png").c_str(), 0));
        ASSERT_TRUE(RequestScreenshot((folder / "second.png").c_str(), 2));
        frame = run.RunAndRead();
        ASSERT_NE(frame, nullptr);
        WaitForScreenshotStore();
        // The frame's own pass, then the four tiles row by row.
        ASSERT_EQ(g_Watch.records.size(), 5u);
        const float pixelX = 1.0f / (pixels.width * 0.5f);
        const float pixelY = 1.0f / (pixels.height * 0.5f);
        const float shifts[4][2] = {{-0.5f, -0.5f}, {0, -0.5f}, {-0.5f, 0}, {0, 0}};
        for (int tile = 0; tile < 4; ++tile) {
            const TileRecord& record = g_Watch.records[tile + 1];
            EXPECT_NEAR(record.elements[0], implicitProjection[8] + shifts[tile][0] * pixelX, 1e-6) << tile;
            EXPECT_NEAR(record.elements[1], implicitProjection[9] + shifts[tile][1] * pixelY, 1e-6) << tile;
            EXPECT_FALSE(record.implicit) << tile;
            EXPECT_EQ(record.minimumAniso, 16);
            EXPECT_EQ(record.maximumAniso, 16);
            EXPECT_EQ(record.biases, (std::vector<float>{-1.5f, 0.5f, 0.5f, 0.5f})) << tile;
        }
        EXPECT_EQ(g_Watch.records[0].biases, (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "first.png"));
    const Picture second = ReadShot(folder / "second.png");
    ASSERT_EQ(second.width, 2 * kDefaultMainWindowWidth);
    ASSERT_EQ(second.height, 2 * kDefaultMainWindowHeight);
    const Picture last = FromImage(*frame);
    int shiftedDiffer = 0;
    for (int row = 0; row < last.height; ++row)
        for (int column = 0; column < last.width; ++column) {
            ASSERT_EQ(0, std::memcmp(second.At(2 * column + 1, 2 * row + 1), last.At(column, row), 3))
                << column << ", " << row;
            shiftedDiffer += std::memcmp(second.At(2 * column, 2 * row), last.At(column, row), 3) != 0;
        }
    EXPECT_GT(shiftedDiffer, 0);
    // Everything is back: the camera's implicit projection, the limits, the biases; the destroyed camera is gone.
    EXPECT_TRUE(camera->IsProjectionImplicit());
    const Matrix4x4f restored = camera->GetProjectionMatrix();
    EXPECT_EQ(0, std::memcmp(restored.GetPtr(), implicitProjection.GetPtr(), sizeof(float) * 16));
    int minimumAfter = 0, maximumAfter = 0;
    GetAnisoLimits(minimumAfter, maximumAfter);
    EXPECT_EQ(minimumAfter, minimumAniso);
    EXPECT_EQ(maximumAfter, maximumAniso);
    for (const Texture* texture : {static_cast<const Texture*>(mipmapped), static_cast<const Texture*>(flat),
                                   static_cast<const Texture*>(cube), static_cast<const Texture*>(volume)})
        EXPECT_EQ(texture->GetMipMapBias(), 0.5f);

    // An orthographic camera's tiles move its translation instead.
    camera->SetOrthographic(true);
    const Matrix4x4f orthographic = camera->GetProjectionMatrix();
    {
        const Watching watch(camera->GetInstanceID());
        ASSERT_TRUE(RequestScreenshot((folder / "orthographic.png").c_str(), 2));
        run.Run();
        WaitForScreenshotStore();
        ASSERT_EQ(g_Watch.records.size(), 5u);
        EXPECT_NEAR(g_Watch.records[1].elements[2], orthographic[12] + 0.5f / (pixels.width * 0.5f), 1e-6);
        EXPECT_NEAR(g_Watch.records[1].elements[3], orthographic[13] + 0.5f / (pixels.height * 0.5f), 1e-6);
        EXPECT_NEAR(g_Watch.records[4].elements[2], orthographic[12], 1e-6);
        EXPECT_EQ(g_Watch.records[1].elements[0], orthographic[8]);
    }
    camera->SetOrthographic(false);
    EXPECT_TRUE(std::filesystem::exists(folder / "orthographic.png"));

    // Failures: a file in a folder that does not exist, and a name taken by a folder, which stays.
    EXPECT_EQ(g_StoreFailures.load(), 0);
    ASSERT_TRUE(RequestScreenshot((folder / "missing/shot.png").c_str(), 0));
    run.Run();
    WaitForScreenshotStore();
    EXPECT_EQ(g_StoreFailures.load(), 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    std::filesystem::create_directory(folder / "taken.png");
    ASSERT_TRUE(RequestScreenshot((folder / "taken.png").c_str(), 0));
    run.Run();
    WaitForScreenshotStore();
    EXPECT_EQ(g_StoreFailures.load(), 2);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken.png"));
    EXPECT_TRUE(std::filesystem::is_empty(folder / "taken.png"));

    // A device that cannot read its back buffer: the capture fails, nothing is written, the request goes.
    EXPECT_EQ(g_CaptureFailures.load(), 0);
    ASSERT_TRUE(RequestScreenshot((folder / "refused.png").c_str(), 0));
    GfxDevice* real = GetGfxDevice();
    {
        RecordingGfxDevice refusing;
        SetGfxDevice(&refusing);
        CaptureScreenshotIfRequested();
        SetGfxDevice(real);
        EXPECT_EQ(refusing.CountCalls("CaptureScreenshot"), 1);
    }
    WaitForScreenshotStore();
    EXPECT_EQ(g_CaptureFailures.load(), 1);
    EXPECT_TRUE(GetScreenshotRequest().path.empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "refused.png"));
    // A result above the memory cap (16 x 1920 x 1080 would take 2.1 GB) is refused before the device is asked.
    ScreenManagerWin* screen = GetScreenManager();
    ASSERT_TRUE(screen->SetResolutionImmediate(1920, 1080, false, 0));
    ASSERT_TRUE(RequestScreenshot((folder / "huge.png").c_str(), 16));
    {
        RecordingGfxDevice watching;
        SetGfxDevice(&watching);
        CaptureScreenshotIfRequested();
        SetGfxDevice(real);
        EXPECT_EQ(watching.CountCalls("CaptureScreenshot"), 0);
    }
    screen->SetResolutionImmediate(kDefaultMainWindowWidth, kDefaultMainWindowHeight, false, 0);
    EXPECT_EQ(g_CaptureFailures.load(), 2);
    EXPECT_FALSE(std::filesystem::exists(folder / "huge.png"));
    // The directory holds the written shots only: no temporary file was left behind.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder / ""))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 3);

    sample.Stop();
    const std::string& printed = log.Finish();
    if (testing::Test::HasFailure())
        std::cout << printed;
}
