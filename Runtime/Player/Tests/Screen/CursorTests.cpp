#include "Platform/Input/InputMessages.h"
#include "Platform/Win32/Cursor.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/IMGUI/Tests/Support/ImmediateRecordingDevice.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/Cursors.h"
#include "Runtime/Player/Program/EngineGlue.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/Renderers/GUI/GUITexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/Support/InertShaderMaterial.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstring>
#include <memory>

#include <SDL.h>
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {
// A texture as the cursor sees it: its device ID, stored size and one colour with a red texel at (3, 0) of the
// image's first row.
struct FakeTexture
{
    int32_t textureID;
    int width;
    int height;
};
std::map<int, FakeTexture> g_Textures;
std::vector<std::string> g_Draws;

int32_t FakeTextureID(int instanceID)
{
    auto found = g_Textures.find(instanceID);
    return found == g_Textures.end() ? 0 : found->second.textureID;
}

bool FakeStoredSize(int instanceID, int& width, int& height)
{
    auto found = g_Textures.find(instanceID);
    if (found == g_Textures.end())
        return false;
    width = found->second.width;
    height = found->second.height;
    return true;
}

void FakeScaledPixels(int instanceID, int width, int height, uint8_t* rgba)
{
    if (!g_Textures.count(instanceID))
        return;
    for (int i = 0; i < width * height; ++i) {
        const bool red = i == 3;
        rgba[i * 4] = red ? 255 : 10;
        rgba[i * 4 + 1] = red ? 0 : 20;
        rgba[i * 4 + 2] = red ? 0 : 30;
        rgba[i * 4 + 3] = 255;
    }
}

void RecordDraw(int instanceID, float x, float y, float width, float height)
{
    g_Draws.push_back(std::to_string(instanceID) + " at " + std::to_string(int(x)) + "," + std::to_string(int(y)) +
                      " size " + std::to_string(int(width)) + "x" + std::to_string(int(height)));
}

uint32_t SurfacePixel(const SDL_Surface* surface, int x, int y)
{
    const auto* row = static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
    const uint8_t* texel = row + x * 4;
    return uint32_t(texel[0]) << 24 | uint32_t(texel[1]) << 16 | uint32_t(texel[2]) << 8 | texel[3];
}
} // namespace

// Cursors over the call log of the cursor stand-in, a screen manager that lets the cursor hide and textures that
// are plain objects known to the hooks.
class CursorTest : public PlayerObjectTest
{
protected:
    void SetUp() override
    {
        PlayerObjectTest::SetUp();
        SetCursorTextureHooks({&FakeTextureID, &FakeStoredSize, &FakeScaledPixels, &RecordDraw});
        CreateScreenManager();
        GetScreenManager()->SetAllowCursorHide(true);
        ResetCursorIDs();
        TakeCursorCalls();
        g_Draws.clear();
    }

    void TearDown() override
    {
        DestroyCursors();
        DestroyScreenManager();
        SetCursorTextureHooks(CursorTextureHooks());
        g_Textures.clear();
        ::SetCursor(nullptr);
        TakeCursorCalls();
        PlayerObjectTest::TearDown();
    }

    // An object standing for a texture of the size, with the device ID.
    int MakeTexture(int32_t textureID, int width, int height)
    {
        const int instanceID = Produce<QualitySettings>()->GetInstanceID();
        g_Textures[instanceID] = {textureID, width, height};
        return instanceID;
    }
};

TEST_F(CursorTest, ACachedHardwareCursorIsMadeOnceUntilItsHotSpotMoves)
{
    const int texture = MakeTexture(7, 32, 32);
    SetCursor(texture, 4.0f, 5.0f, kCursorModeAuto);
    SetCursor(texture, 4.0f, 5.0f, kCursorModeAuto);
    EXPECT_EQ(TakeCursorCalls(),
              (std::vector<std::string>{"CreateIconIndirect 32x32 at 4,5", "SetCursor 1", "SetCursor 1"}));
    EXPECT_EQ(CountLiveCursors(), 1);

    SetCursor(texture, 5.0f, 5.0f, kCursorModeAuto);
    EXPECT_EQ(TakeCursorCalls(),
              (std::vector<std::string>{"DestroyCursor 1", "CreateIconIndirect 32x32 at 5,5", "SetCursor 2"}));
    EXPECT_EQ(CountLiveCursors(), 1);
    EXPECT_EQ(GetCursorCacheSize(), 1u);
}

TEST_F(CursorTest, ALargerTextureIsScaledToTheSystemCursorSizeWithItsColours)
{
    const int texture = MakeTexture(8, 64, 64);
    SetCursor(texture, 32.0f, 32.0f, kCursorModeAuto);
    const HCURSOR made = GetCursor();
    const CursorDescription description = DescribeCursor(made);
    EXPECT_EQ(description.width, 32);
    EXPECT_EQ(description.height, 32);
    EXPECT_EQ(description.hotSpotX, 16);
    EXPECT_EQ(description.hotSpotY, 16);
    EXPECT_EQ(GetCurrentCursorHotSpot().x, 16.0f);

    // The image's first row is the bitmap's bottom row, and SDL2's surface runs top-down again: red stays red.
    const SDL_Surface* surface = GetCursorSurface(made);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(SurfacePixel(surface, 3, 31), 0xFF0000FFu);
    EXPECT_EQ(SurfacePixel(surface, 4, 31), 0x0A141EFFu);

    // The requested hot spot finds the scaled cursor again.
    TakeCursorCalls();
    SetCursor(texture, 32.0f, 32.0f, kCursorModeAuto);
    EXPECT_EQ(TakeCursorCalls(), (std::vector<std::string>{"SetCursor " + std::to_string(description.id)}));
}

// Hot spots from scripts and the stored settings may lie anywhere: each comes to the nearest pixel of its image
// (not a number to 0), so that the system takes the cursor; 32 on a 32-pixel cursor is one past its last pixel.
TEST_F(CursorTest, AHotSpotOutsideTheImageComesToItsNearestPixel)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float x, y;
        const char* made;
    };
    const Case cases[] = {
        {32.0f, 32.0f, "at 31,31"}, {-5.0f, nan, "at 0,0"}, {1e30f, inf, "at 31,31"}, {-inf, 3.5f, "at 0,3"}};
    int32_t textureID = 20;
    for (const Case& test : cases) {
        const int texture = MakeTexture(textureID++, 32, 32);
        SetCursor(texture, test.x, test.y, kCursorModeAuto);
        SetDefaultCursor(texture, test.x, test.y);
        // Asked for by the script and as the stored default: both cursors take the pixel.
        const std::string made = std::string("CreateIconIndirect 32x32 ") + test.made;
        std::vector<std::string> creations;
        for (const std::string& call : TakeCursorCalls())
            if (call.rfind("CreateIconIndirect", 0) == 0)
                creations.push_back(call);
        EXPECT_EQ(creations, (std::vector<std::string>{made, made})) << test.made;
    }

    // A software cursor's hot spot stays within its texture: the image hangs from the mouse's own pixel row.
    const int texture = MakeTexture(textureID, 32, 24);
    SetCursor(texture, nan, 1e30f, kCursorModeForceSoftware);
    EXPECT_EQ(GetCurrentCursorHotSpot(), Vector2f(0.0f, 23.0f));
    InputManager* input = Produce<InputManager>();
    ManagerContext::Get().SetManager(ManagerContext::kInputManager, input);
    input->SetMousePosition(Vector2f(100.0f, 50.0f));
    DrawSoftwareCursor();
    EXPECT_EQ(g_Draws, (std::vector<std::string>{std::to_string(texture) + " at 100,73 size 32x-24"}));
    ManagerContext::Get().SetManager(ManagerContext::kInputManager, nullptr);
}

// The program's own texture and drawing hooks over real textures and a device that records what is drawn.
class CursorDrawTest : public CursorTest
{
protected:
    void RegisterMoreClassCallbacks() override
    {
        RegisterTextureClassCallbacks();
        RegisterShaderClassCallbacks();
        RegisterMaterialClassCallbacks();
    }

    void SetUp() override
    {
        if (!GetShaderPassContext())
            RunStartupCreateCallbacks();
        CursorTest::SetUp();
        ShaderTag::Initialize();
        SetGfxDevice(&device);
        device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
        InstallTextureDeviceExternals();
        InstallPlayerEngineServices();
        // The cursor draws with the GUI texture material: here one of an inert one-pass shader.
        Material::InitializeClass();
        material = shader.Make(device, {1});
        SetGUITextureMaterial(material);
    }

    void TearDown() override
    {
        SetGUITextureMaterial(nullptr);
        CursorTest::TearDown();
        RemoveTextureDeviceExternals();
        SetGfxDevice(nullptr);
    }

    // The (x, y, u, v) of the four vertices of the one draw.
    std::vector<std::string> DrawnQuad() const
    {
        std::vector<std::string> quad;
        if (device.draws.size() != 1)
            return quad;
        const auto& draw = device.draws[0];
        const auto& bytes = static_cast<RecordingGfxBuffer*>(draw.streams[0].buffer)->bytes;
        for (uint32_t v = 0; v < draw.ranges[0].vertexCount; ++v) {
            GUIVertex vertex;
            const size_t at = (draw.ranges[0].baseVertex + draw.ranges[0].firstVertex + v) * sizeof(GUIVertex);
            if (at + sizeof(vertex) > bytes.size())
                break;
            std::memcpy(&vertex, bytes.data() + at, sizeof(vertex));
            const PackedColor32 c = PackedColor32::FromWord(vertex.color);
            quad.push_back(std::to_string(int(vertex.x)) + "," + std::to_string(int(vertex.y)) + " uv " +
                           std::to_string(int(vertex.u)) + "," + std::to_string(int(vertex.v)) + " colour " +
                           std::to_string(c.r) + " " + std::to_string(c.a));
        }
        return quad;
    }

    Material* material = nullptr;

    int MakeRealTexture(int width, int height)
    {
        Texture2D* texture = Produce<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0));
        return texture->GetInstanceID();
    }

    D3D11TestDevice<ImmediateRecordingDevice> device;
    InertShaderMaterial shader;
};

TEST_F(CursorDrawTest, ASoftwareCursorReplacesTheEntryHidesTheSystemCursorAndDrawsAtTheMouseInTheGUIColour)
{
    const int texture = MakeRealTexture(32, 24);
    SetCursor(texture, 6.0f, 4.0f, kCursorModeAuto);
    SetCursor(texture, 6.0f, 4.0f, kCursorModeForceSoftware);
    // The hot spot scales with the height: 32 / 24 x 4.
    EXPECT_EQ(TakeCursorCalls(), (std::vector<std::string>{"CreateIconIndirect 32x32 at 6,5", "SetCursor 1",
                                                           "DestroyCursor 1", "SetCursor null"}));
    EXPECT_EQ(GetCursorCacheSize(), 1u);
    EXPECT_EQ(CountLiveCursors(), 0);
    ASSERT_NE(GetCurrentCursorTexture(), nullptr);
    EXPECT_EQ(GetCurrentCursorTexture()->GetInstanceID(), texture);

    // No input manager, then a hidden cursor: nothing is drawn.
    DrawSoftwareCursor();
    InputManager* input = Produce<InputManager>();
    ManagerContext::Get().SetManager(ManagerContext::kInputManager, input);
    input->SetMousePosition(Vector2f(100.5f, 50.0f));
    GetScreenManager()->SetShowCursor(false);
    DrawSoftwareCursor();
    EXPECT_TRUE(device.draws.empty());

    // The texture hangs from the mouse less the hot spot (y up), at half intensity on every channel: its top row
    // at the upper edge.
    GetScreenManager()->SetShowCursor(true);
    DrawSoftwareCursor();
    EXPECT_EQ(DrawnQuad(), (std::vector<std::string>{"94,30 uv 0,0 colour 128 128", "126,30 uv 1,0 colour 128 128",
                                                     "94,54 uv 0,1 colour 128 128", "126,54 uv 1,1 colour 128 128"}));
    const ShaderPropertySheet& properties = material->GetProperties();
    const int index = properties.FindProperty(FastPropertyName("_MainTex"), kShaderPropTexture);
    ASSERT_GE(index, 0);
    EXPECT_EQ(properties.GetTextureAt(index).texture,
              static_cast<Texture*>(GetCurrentCursorTexture())->GetDeviceTextureId());
    ManagerContext::Get().SetManager(ManagerContext::kInputManager, nullptr);
}

TEST_F(CursorTest, NoTextureReturnsToTheDefaultAndTheArrowIsNeverDestroyed)
{
    const int texture = MakeTexture(10, 32, 32);
    SetDefaultCursor(0, 0.0f, 0.0f);
    SetCursor(texture, 1.0f, 1.0f, kCursorModeAuto);
    SetCursor(0, 0.0f, 0.0f, kCursorModeAuto);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));

    // A texture as the default: asking for no texture comes back to it.
    const int other = MakeTexture(11, 32, 32);
    SetDefaultCursor(other, 2.0f, 2.0f);
    ApplyCursor();
    const HCURSOR defaultCursor = GetCursor();
    ASSERT_NE(defaultCursor, LoadCursorA(nullptr, IDC_ARROW));
    SetCursor(texture, 1.0f, 1.0f, kCursorModeAuto);
    const HCURSOR textureCursor = GetCursor();
    SetCursor(0, 0.0f, 0.0f, kCursorModeAuto);
    EXPECT_EQ(GetCursor(), defaultCursor);
    // The texture asked for again, after the default or a new default took over, shows again.
    SetCursor(texture, 1.0f, 1.0f, kCursorModeAuto);
    EXPECT_EQ(GetCursor(), textureCursor);
    // Setting the default again makes its cursor again (the old handle is destroyed, and only the heap's reuse of
    // its address could make the two compare equal).
    SetDefaultCursor(other, 2.0f, 2.0f);
    ApplyCursor();
    SetCursor(0, 0.0f, 0.0f, kCursorModeAuto);
    const HCURSOR newDefaultCursor = GetCursor();
    ASSERT_NE(newDefaultCursor, LoadCursorA(nullptr, IDC_ARROW));
    SetCursor(texture, 1.0f, 1.0f, kCursorModeAuto);
    EXPECT_EQ(GetCursor(), textureCursor);
    // A texture gone between two equal requests no longer resolves: the second one is a request without one.
    const FakeTexture kept = g_Textures[texture];
    g_Textures.erase(texture);
    SetCursor(texture, 1.0f, 1.0f, kCursorModeAuto);
    EXPECT_EQ(GetCursor(), newDefaultCursor);
    g_Textures[texture] = kept;

    // A replaced default goes, the arrow as default never; clean-up destroys every cursor made from pixels and
    // never the arrow (the stand-in logs refused attempts too).
    TakeCursorCalls();
    SetDefaultCursor(0, 0.0f, 0.0f);
    SetDefaultCursor(0, 0.0f, 0.0f);
    EXPECT_EQ(CountLiveCursors(), 1);
    DestroyCursors();
    EXPECT_EQ(TakeCursorCalls(), (std::vector<std::string>{"DestroyCursor 3", "DestroyCursor 1"}));
    EXPECT_EQ(CountLiveCursors(), 0);
    EXPECT_EQ(GetCursorCacheSize(), 0u);
}

TEST_F(CursorTest, CursorMessagesAreAnsweredOnlyWhileTheCursorMayHide)
{
    const int texture = MakeTexture(12, 32, 32);
    SetCursor(texture, 0.0f, 0.0f, kCursorModeAuto);
    TakeCursorCalls();
    EXPECT_TRUE(OnCursorMessage(WM_SETCURSOR));
    EXPECT_FALSE(OnCursorMessage(WM_MOUSEMOVE));
    EXPECT_EQ(TakeCursorCalls(), (std::vector<std::string>{"SetCursor 1", "SetCursor 1"}));
    GetScreenManager()->SetAllowCursorHide(false);
    EXPECT_FALSE(OnCursorMessage(WM_SETCURSOR));
    EXPECT_TRUE(TakeCursorCalls().empty());
}
