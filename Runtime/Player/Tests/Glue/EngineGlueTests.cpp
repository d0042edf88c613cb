// The program's glue in-process: the shell's graphics device as the player creates it outside batch mode, with
// the OpenGL core device on Mesa (headless).
#include "Platform/Registry/Registry.h"
#include "Platform/Win32/Display.h"
#include "Platform/Win32/WGL.h"
#include "Platform/Win32/Window.h"
#include "Platform/Win32/WindowClass.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Binding/GenericBindingRegistry.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/TestCommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lights/LightAnimationBinding.h"
#include "Runtime/Mono/BehaviourEnabledBinding.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/TransferCommands.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/Player/EngineServices.h"
#include "Runtime/Player/MessageLoop.h"
#include "Runtime/Player/PlayerSetup.h"
#include "Runtime/Player/Program/EngineGlue.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Textures/RenderTexture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {
constexpr char16_t kWindowClass[] = u"EngineGlueTestWindow";

struct Size
{
    int width, height;
};

Size BackBufferSize()
{
    const RenderSurface* color = GetGfxDevice()->GetBackBufferColorSurface();
    return color != nullptr ? Size{color->width, color->height} : Size{-1, -1};
}

// The player's services with the core device asked for on the command line, and the shell's device.
class PlayerEngineGlue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Made directly: these look at the device's context and window from this thread.
        m_CommandLine.Use({"-force-glcore", "-force-gfx-direct"});
        InstallPlayerEngineServices();
        shell = GetPlayerGraphicsDevice();
        ASSERT_NE(shell, nullptr);
        static const bool registered = RegisterWindowClass(kWindowClass, &DefWindowProcW, 0) != 0;
        ASSERT_TRUE(registered);
    }
    // A destroyed window of the player's procedure posts the quit.
    void TearDown() override { ResetMessageQueue(); }
    static WindowHandle NewWindow(int width, int height)
    {
        return CreateWindowExW(0, kWindowClass, u"", 0, 0, 0, width, height, nullptr, nullptr);
    }

    PlayerGraphicsDevice* shell = nullptr;

private:
    TestCommandLine m_CommandLine;
};
} // namespace

TEST_F(PlayerEngineGlue, TheCoreDeviceBackBufferTakesTheScreenSizeWhileTheShellDeviceLives)
{
    WindowHandle small = NewWindow(320, 240);
    WindowHandle large = NewWindow(640, 360);
    ASSERT_TRUE(small != nullptr && large != nullptr);

    ReportCapture log;
    SetScreenManagerWindow(small);
    ASSERT_TRUE(shell->Create(false)) << log.Finish();
    ASSERT_EQ(GetGfxDevice()->GetRenderer(), kGfxRendererOpenGLCore) << log.Finish();
    ASSERT_GT(GetScreenManager()->GetWidth(), 0);
    Size size = BackBufferSize();
    EXPECT_EQ(size.width, GetScreenManager()->GetWidth());
    EXPECT_EQ(size.height, GetScreenManager()->GetHeight());

    // The screen changes; the device's recovery takes the new size.
    SetScreenManagerWindow(large);
    const Size screen{GetScreenManager()->GetWidth(), GetScreenManager()->GetHeight()};
    ASSERT_NE(screen.width, size.width);
    ASSERT_TRUE(shell->HandleInvalidState());
    size = BackBufferSize();
    EXPECT_EQ(size.width, screen.width);
    EXPECT_EQ(size.height, screen.height);

    // Without a screen the size stays what it was.
    SetScreenManagerWindow(nullptr);
    ASSERT_TRUE(shell->HandleInvalidState());
    EXPECT_EQ(BackBufferSize().width, screen.width);
    shell->Destroy();

    // Once the shell's device is gone nobody answers the screen size: a core device made without the shell keeps
    // its back buffer unsized although a screen exists.
    SetScreenManagerWindow(large);
    ASSERT_NE(InitializeGfxDevice(0), nullptr);
    ASSERT_EQ(GetGfxDevice()->GetRenderer(), kGfxRendererOpenGLCore) << log.Finish();
    EXPECT_EQ(BackBufferSize().width, 0);
    EXPECT_EQ(BackBufferSize().height, 0);
    DestroyGfxDevice();
    SetScreenManagerWindow(nullptr);
    DestroyWindow(small);
    DestroyWindow(large);
    log.Finish();
}

namespace {
// The stand-in window whose drawable the calling thread's GL context draws into, with that drawable's size.
WindowHandle CurrentDrawable(Size& size)
{
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    if (window == nullptr)
        return nullptr;
    SDL_GL_GetDrawableSize(window, &size.width, &size.height);
    return FindWindowOfSDLWindow(SDL_GetWindowID(window));
}
} // namespace

TEST_F(PlayerEngineGlue, TheCoreDeviceDrawsIntoTheScreenWindowAsLargeAsTheBackBuffer)
{
    WindowHandle screen = NewWindow(400, 300);
    ASSERT_NE(screen, nullptr);
    const int contextsBefore = GetLiveGLContextCount();

    ReportCapture log;
    SetScreenManagerWindow(screen);
    ASSERT_TRUE(shell->Create(false)) << log.Finish();
    ASSERT_EQ(GetGfxDevice()->GetRenderer(), kGfxRendererOpenGLCore) << log.Finish();
    Size drawable{0, 0};
    EXPECT_EQ(CurrentDrawable(drawable), screen);
    const Size backBuffer = BackBufferSize();
    ASSERT_GT(backBuffer.width, 32);
    EXPECT_EQ(drawable.width, backBuffer.width);
    EXPECT_EQ(drawable.height, backBuffer.height);
    shell->Destroy();
    EXPECT_EQ(GetLiveGLContextCount(), contextsBefore);

    // No screen window: the device stays on its master context.
    SetScreenManagerWindow(nullptr);
    ASSERT_TRUE(shell->Create(false)) << log.Finish();
    EXPECT_NE(CurrentDrawable(drawable), screen);
    EXPECT_EQ(GetLiveGLContextCount(), contextsBefore + 1);
    shell->Destroy();
    EXPECT_EQ(GetLiveGLContextCount(), contextsBefore);

    DestroyWindow(screen);
    log.Finish();
}

namespace {
using ReadPixelsFunction = void (*)(int, int, int, int, unsigned, unsigned, void*);
constexpr unsigned kGLRGBA = 0x1908;
constexpr unsigned kGLUnsignedByte = 0x1401;
constexpr uint32_t kClearAll = 7;
} // namespace

TEST_F(PlayerEngineGlue, AfterTheScreenWindowIsResizedItsDrawableAndTheBackBufferHaveTheNewSize)
{
    // The player's own window procedure, so the size reaches the device as it does in the player.
    static const bool registered = RegisterWindowClass(u"EngineGlueResizeWindow", &PlayerWindowProc, 0) != 0;
    ASSERT_TRUE(registered);
    WindowHandle screen = CreateWindowExW(0, u"EngineGlueResizeWindow", u"", 0, 0, 0, 320, 240, nullptr, nullptr);
    ASSERT_NE(screen, nullptr);

    ReportCapture log;
    SetScreenManagerWindow(screen);
    ASSERT_TRUE(shell->Create(false)) << log.Finish();
    ASSERT_EQ(GetGfxDevice()->GetRenderer(), kGfxRendererOpenGLCore) << log.Finish();
    ASSERT_EQ(BackBufferSize().width, 320);

    ASSERT_TRUE(MoveWindow(screen, 0, 0, 640, 360, true));
    Size drawable{0, 0};
    EXPECT_EQ(CurrentDrawable(drawable), screen);
    EXPECT_EQ(drawable.width, 640);
    EXPECT_EQ(drawable.height, 360);
    EXPECT_EQ(BackBufferSize().width, 640);
    EXPECT_EQ(BackBufferSize().height, 360);

    // The drawable really is that large: a clear reaches its far corner.
    GfxDevice& device = *GetGfxDevice();
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    device.Clear(kClearAll, red, 1.0f, 0);
    auto readPixels = reinterpret_cast<ReadPixelsFunction>(SDL_GL_GetProcAddress("glReadPixels"));
    ASSERT_NE(readPixels, nullptr);
    unsigned char pixel[4] = {0, 0, 0, 0};
    readPixels(630, 350, 1, 1, kGLRGBA, kGLUnsignedByte, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);

    // The same size again changes nothing; the device goes with the window as before.
    ASSERT_TRUE(MoveWindow(screen, 0, 0, 640, 360, true));
    EXPECT_EQ(BackBufferSize().width, 640);
    shell->Destroy();
    SetScreenManagerWindow(nullptr);
    DestroyWindow(screen);
    log.Finish();
}

namespace {
// Runs in a child process: the start-up entries and the engine's initialisation make process-wide objects. Exit
// status 0 when the animation module is up and the script and light handlers, registered through its interface by
// their classes' initialisation, sit in their registry slots; else which check failed.
[[noreturn]] void StartUpThenCheckCustomBindings()
{
    if (GetGenericBindingRegistry() != nullptr)
        std::_Exit(1);
    InstallPlayerEngineServices();
    PlayerFirstSetup();
    const GenericBindingRegistry* registry = GetGenericBindingRegistry();
    if (registry == nullptr)
        std::_Exit(2);
    // Nothing registers the handlers before the module interface exists.
    if (registry->GetHandler(kBehaviourEnabledBindingIndex) != nullptr ||
        registry->GetHandler(kLightBindingIndex) != nullptr)
        std::_Exit(3);
    if (!InitializeEngineNoGraphics())
        std::_Exit(4);
    if (GetAnimationModuleInterface() == nullptr || GetSkeletonSkinningHook() != &ComputeSkinMatricesFromSkeleton)
        std::_Exit(5);
    if (registry->GetHandler(kBehaviourEnabledBindingIndex) != &GetBehaviourEnabledBindingHandler())
        std::_Exit(6);
    if (registry->GetHandler(kLightBindingIndex) != &GetLightBindingHandler())
        std::_Exit(7);
    std::_Exit(0);
}
} // namespace

TEST(PlayerEngineGlueDeathTest, StartUpRegistersTheScriptAndLightBindingHandlers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartUpThenCheckCustomBindings(), testing::ExitedWithCode(0), "");
}

namespace {
// After start-up each of the four module arrays holds one callback per slot in slot order: the program's built
// modules their own callbacks, the modules it lacks empty ones.
[[noreturn]] void StartUpThenCheckModuleSlots()
{
    InstallPlayerEngineServices();
    PlayerFirstSetup();
    ReportCapture log;
    if (!InitializeEngineNoGraphics())
        std::_Exit(1);
    const ModuleCallbacks& registry = ModuleCallbacks::Get();
    for (int count : {registry.initialize.GetCount(), registry.registerClasses.GetCount(),
                      registry.registerInternalCalls.GetCount(), registry.cleanup.GetCount()})
        if (count != kModuleSlotCount)
            std::_Exit(2);
    for (ModuleSlot built : {kModuleWebRequest, kModuleAnimation, kModuleParticleSystem, kModuleTerrain,
                             kModuleTerrainPhysics, kModulePhysics, kModulePhysics2D, kModuleAudio,
                             kModuleTextRendering, kModuleOcclusion, kModuleIMGUI, kModuleJSON})
        if (IsEmptyModuleCallback(registry.initialize[built]))
            std::_Exit(3);
    for (ModuleSlot absent : {kModuleClusterRenderer, kModuleClusterInput, kModuleTransport, kModuleNScreen,
                              kModuleLegacyParticles, kModuleVR})
        if (!IsEmptyModuleCallback(registry.initialize[absent]) ||
            !IsEmptyModuleCallback(registry.registerInternalCalls[absent]))
            std::_Exit(4);
    // The UI and navigation modules do nothing at engine start.
    for (ModuleSlot startsNothing : {kModuleUI, kModuleNavigation})
        if (!IsEmptyModuleCallback(registry.initialize[startsNothing]))
            std::_Exit(5);
    // The built modules' classes and script bindings come from their own slots, each class once.
    for (ModuleSlot withClasses :
         {kModuleUI, kModuleAnimation, kModuleParticleSystem, kModuleTerrain, kModuleNavigation, kModuleTerrainPhysics,
          kModulePhysics, kModulePhysics2D, kModuleAudio, kModuleTextRendering, kModuleOcclusion})
        if (IsEmptyModuleClassCallback(registry.registerClasses[withClasses]))
            std::_Exit(6);
    for (ModuleSlot withBindings :
         {kModuleUI, kModuleWebRequest, kModuleAnimation, kModuleParticleSystem, kModuleTerrain, kModuleNavigation,
          kModuleTerrainPhysics, kModulePhysics, kModulePhysics2D, kModuleTextRendering, kModuleOcclusion, kModuleIMGUI,
          kModuleJSON})
        if (IsEmptyModuleCallback(registry.registerInternalCalls[withBindings]))
            std::_Exit(7);
    if (log.Contains("is already registered"))
        std::_Exit(8);
    std::_Exit(0);
}
} // namespace

TEST(PlayerEngineGlueDeathTest, StartUpHoldsOneModuleCallbackPerSlotInSlotOrder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartUpThenCheckModuleSlots(), testing::ExitedWithCode(0), "");
}

namespace {
// The JSON module's two command-list builders join the registry's set at engine start and leave it at clean-up;
// the set itself is made by the start-up table and freed by its destroy run. Exit status 0, else the failed check.
[[noreturn]] void StartUpThenCheckJsonBuilders()
{
    InstallPlayerEngineServices();
    PlayerFirstSetup();
    const SerializationCommandBuilderRecord& record = GetSerializationCommandBuilderRecord();
    if (record.instance == nullptr || !GetSerializationCommandBuilders().empty())
        std::_Exit(1);
    if (!InitializeEngineNoGraphics())
        std::_Exit(2);
    const std::vector<SerializationCommandBuilder> started = GetSerializationCommandBuilders();
    if (started.size() != 2 || started[0] == started[1] || std::less<>()(started[1], started[0]))
        std::_Exit(3);
    CleanupEngine();
    if (record.instance == nullptr || !GetSerializationCommandBuilders().empty())
        std::_Exit(4);
    RunStartupDestroyCallbacks();
    if (record.instance != nullptr)
        std::_Exit(5);
    std::_Exit(0);
}
} // namespace

TEST(PlayerEngineGlueDeathTest, JsonCommandBuildersComeAtEngineStartAndGoAtCleanUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartUpThenCheckJsonBuilders(), testing::ExitedWithCode(0), "");
}

namespace {
// Every name the start-up registers, as the runtime would receive them.
std::vector<std::string>& GlueRecordedInternalCalls()
{
    static std::vector<std::string> names;
    return names;
}
void GlueRecordInternalCall(const char* name, const void*)
{
    GlueRecordedInternalCalls().emplace_back(name);
}

// Each internal call is registered by one routine only: a second registration would silently replace the first.
[[noreturn]] void StartUpThenCheckEachNameRegisteredOnce()
{
    InstallPlayerEngineServices();
    PlayerFirstSetup();
    if (!InitializeEngineNoGraphics())
        std::_Exit(1);
    Mono().mono_add_internal_call = &GlueRecordInternalCall;
    RegisterAllInternalCalls();
    std::vector<std::string> names = GlueRecordedInternalCalls();
    // The graphics families of the camera, shader, command buffer, Graphics/GL, renderer and light probe bindings
    // are among them.
    for (const char* expected :
         {"OrbelEngine.Camera::get_fieldOfView", "OrbelEngine.Material::SetPass",
          "OrbelEngine.Rendering.CommandBuffer::GetTemporaryRT", "OrbelEngine.GL::Begin",
          "OrbelEngine.RenderBufferHelper::GetLoadAction", "OrbelEngine.Renderer::SetPropertyBlock",
          "OrbelEngine.Projector::set_nearClipPlane", "OrbelEngine.LightProbes::get_positions"})
        if (std::find(names.begin(), names.end(), expected) == names.end())
            std::_Exit(2);
    std::sort(names.begin(), names.end());
    const auto twice = std::adjacent_find(names.begin(), names.end());
    if (twice != names.end()) {
        std::fprintf(stderr, "registered twice: %s\n", twice->c_str());
        std::_Exit(3);
    }
    std::_Exit(0);
}
} // namespace

TEST(PlayerEngineGlueDeathTest, EveryInternalCallNameIsRegisteredOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartUpThenCheckEachNameRegisteredOnce(), testing::ExitedWithCode(0), "");
}

namespace {
using BindFramebufferFunction = void (*)(unsigned, unsigned);
constexpr unsigned kGLReadFramebuffer = 0x8CA8;
constexpr unsigned kGLDrawFramebuffer = 0x8CA9;
constexpr unsigned kGLColorBufferBit = 0x4000;

// The pixels of the window's own framebuffer, read with the system's GL.
struct WindowFramebuffer
{
    BindFramebufferFunction bind =
        reinterpret_cast<BindFramebufferFunction>(SDL_GL_GetProcAddress("glBindFramebuffer"));
    ReadPixelsFunction read = reinterpret_cast<ReadPixelsFunction>(SDL_GL_GetProcAddress("glReadPixels"));
    bool Usable() const { return bind != nullptr && read != nullptr; }
    void Clear()
    {
        auto clearColor = reinterpret_cast<void (*)(float, float, float, float)>(SDL_GL_GetProcAddress("glClearColor"));
        auto clear = reinterpret_cast<void (*)(unsigned)>(SDL_GL_GetProcAddress("glClear"));
        bind(kGLDrawFramebuffer, 0);
        clearColor(0.0f, 0.0f, 0.0f, 1.0f);
        clear(kGLColorBufferBit);
    }
    std::array<unsigned char, 4> Pixel(int x, int y)
    {
        std::array<unsigned char, 4> pixel = {9, 9, 9, 9};
        bind(kGLReadFramebuffer, 0);
        read(x, y, 1, 1, kGLRGBA, kGLUnsignedByte, pixel.data());
        return pixel;
    }
};

// One frame that only clears the back buffer to the colour.
void DrawClearedFrame(const float (&color)[4])
{
    GfxDevice& device = *GetGfxDevice();
    device.BeginFrame();
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    device.Clear(kClearAll, color, 1.0f, 0);
    device.EndFrame();
}
} // namespace

// The core device on a new 320 x 240 screen window, preferences in memory; undone by StopScreen.
class PlayerEngineGlueScreen : public PlayerEngineGlue
{
protected:
    void StartScreen()
    {
        UseMemoryRegistry();
        m_Window = NewWindow(320, 240);
        ASSERT_NE(m_Window, nullptr);
        SetScreenManagerWindow(m_Window);
        ASSERT_TRUE(shell->Create(false)) << m_Log.Finish();
        ASSERT_EQ(GetGfxDevice()->GetRenderer(), kGfxRendererOpenGLCore) << m_Log.Finish();
    }
    void TearDown() override
    {
        if (m_Window) {
            shell->Destroy();
            SetScreenManagerWindow(nullptr);
            DestroyScreenManager();
            DestroyWindow(m_Window);
        }
        ClearScriptedDisplays();
        UseFileRegistry();
        m_Log.Finish();
        PlayerEngineGlue::TearDown();
    }

    ReportCapture m_Log;

private:
    WindowHandle m_Window = nullptr;
};

// Fullscreen below the monitor's size on the core device: the frame is drawn into the downscale target at the
// requested size and the present copies it, scaled, into the letterbox of the window, whose bars stay clear.
TEST_F(PlayerEngineGlueScreen, ADownscaledFullscreenImageIsCopiedIntoTheLetterboxAtPresent)
{
    const ScriptedDisplayMode modes[] = {{400, 300, 32, 60}, {800, 480, 32, 60}};
    ScriptedDisplay display;
    display.current = {800, 480, 32, 60};
    display.modes = modes;
    display.modeCount = 2;
    SetScriptedDisplays(&display, 1);
    StartScreen();
    ScreenManagerWin& screen = *GetScreenManager();
    ASSERT_TRUE(screen.SetResolutionImmediate(400, 300, true, 0)) << m_Log.Finish();
    const WindowsScreenState& state = screen.GetState();
    ASSERT_TRUE(state.downscaleActive);
    EXPECT_EQ(state.viewport.x, 80);
    EXPECT_EQ(state.viewport.width, 640);
    // The device draws at the image's size.
    EXPECT_EQ(BackBufferSize().width, 400);
    EXPECT_EQ(BackBufferSize().height, 300);

    DrawClearedFrame({1.0f, 0.0f, 0.0f, 1.0f});
    screen.PresentScaledImage();
    WindowFramebuffer window;
    ASSERT_TRUE(window.Usable());
    EXPECT_EQ(window.Pixel(400, 240)[0], 255);
    EXPECT_EQ(window.Pixel(400, 240)[1], 0);
    EXPECT_EQ(window.Pixel(20, 240)[0], 0) << "the pillar box stays clear";

    // Back to a window: the window's own surfaces are the back buffer again.
    ASSERT_TRUE(screen.SetResolutionImmediate(320, 240, false, 0));
    EXPECT_FALSE(state.downscaleActive);
    EXPECT_EQ(BackBufferSize().width, 320);
}

// A multisampled downscale target on a device that cannot blit multisampled images scaled: the image is resolved
// at its own size first, then scaled into the letterbox.
TEST_F(PlayerEngineGlueScreen, AMultisampledDownscaledImageIsResolvedBeforeItIsScaled)
{
    StartScreen();
    const bool scaledResolve = GetGpuCapsGLES().hasScaledResolve;
    GetGpuCapsGLES().hasScaledResolve = false;
    ASSERT_TRUE(shell->CreateDownscaleSurfaces(160, 120, 4)) << m_Log.Finish();
    EXPECT_EQ(GetGfxDevice()->GetBackBufferColorSurface()->samples, 4);
    DrawClearedFrame({0.0f, 1.0f, 0.0f, 1.0f});

    // The window black; the image scaled into a box that leaves its lower-left corner out.
    WindowFramebuffer window;
    ASSERT_TRUE(window.Usable());
    window.Clear();
    shell->BlitDownscaleSurfaces(160, 120, 100, 100, 200, 140);
    EXPECT_EQ(window.Pixel(200, 70)[1], 255) << "the scaled copy reached the box";
    // Resolving into the window itself would have left the image at its own size in the corner.
    EXPECT_EQ(window.Pixel(10, 10)[1], 0) << "the corner outside the box stays black";

    shell->ReleaseDownscaleSurfaces(false);
    EXPECT_EQ(BackBufferSize().width, 320);
    GetGpuCapsGLES().hasScaledResolve = scaledResolve;
}
