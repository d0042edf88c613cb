#pragma once

#include "Platform/Registry/PlayerPrefs.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Win32/Display.h"
#include "Platform/Win32/FatalError.h"
#include "Platform/Win32/Window.h"
#include "Platform/Win32/WindowClass.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Player/EngineServices.h"
#include "Runtime/Player/PlayerMain.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A device of a chosen renderer kind that records the screen work asked of it; its Direct3D 11 switch fails the
// first failSwitches times, or always.
class ScreenTestDevice : public PlayerGraphicsDevice
{
public:
    bool Create(bool) override { return true; }
    void Destroy() override {}
    bool Exists() const override { return true; }
    int GetRendererKind() const override { return renderer; }
    bool IsValidState() override { return true; }
    bool HandleInvalidState() override { return true; }
    bool RendersOnOtherThread() const override { return false; }
    int GetMaxVSyncCount() const override { return 4; }
    void FinishRendering() override {}
    void InvalidateState() override {}
    void ResetFrameStats() override {}
    // A frame is drawn at the screen's size of the moment.
    void BeginFrame() override
    {
        const ScreenManagerWin* screen = GetScreenManager();
        Log("begin frame" + (screen ? " " + Size(screen->GetWidth(), screen->GetHeight()) : std::string()));
    }
    void EndFrame() override {}
    void PresentFrame() override {}
    void FinishAllBufferFillJobs() override {}
    void ResetDynamicGeometryForFrame() override {}
    EngineString CheckGpuRequirements() override { return EngineString(); }
    bool ResizeScreen(int width, int height) override
    {
        Log("resize " + Size(width, height));
        return true;
    }
    bool SupportsStereo() const override { return stereo; }
    bool SetBackBufferSize(int backBufferWidth, int backBufferHeight, int width, int height, int, bool exclusive,
                           bool stereoOn, int, int, int*) override
    {
        Log("back buffer " + Size(backBufferWidth, backBufferHeight) + " for " + Size(width, height) +
            (exclusive ? " exclusive" : "") + (stereoOn ? " stereo" : ""));
        if (failAllSwitches)
            return false;
        return failSwitches-- <= 0;
    }
    bool SetupScreenContext(int samples) override
    {
        Log("context samples " + std::to_string(samples));
        return !failContext;
    }
    bool CreateDownscaleSurfaces(int width, int height, int samples) override
    {
        Log("downscale " + Size(width, height) + " samples " + std::to_string(samples));
        return true;
    }
    void ReleaseDownscaleSurfaces(bool) override { Log("release downscale"); }
    void BlitDownscaleSurfaces(int sourceWidth, int sourceHeight, int x, int y, int width, int height) override
    {
        Log("blit " + Size(sourceWidth, sourceHeight) + " into " + std::to_string(x) + "," + std::to_string(y) + " " +
            Size(width, height));
    }
    void ClearScreen() override { Log("clear"); }
    void RestoreExclusiveFullscreen() override { Log("restore exclusive fullscreen"); }
    bool ActivateDisplay(int index, WindowHandle& window) override
    {
        Log("activate display " + std::to_string(index));
        window = displayWindow;
        return !refuseDisplays;
    }
    void OnScreenResolutionChanged(int width, int height, const int* surfaceValues) override
    {
        Log("resolution changed " + Size(width, height));
        surfaceSamples = surfaceValues ? surfaceValues[3] : -1;
    }
    // The screen blit's objects are plain named objects here; the channel map is a token.
    bool PresentsThroughScreenBlit() const override { return screenBlit; }
    Object* CreateScreenBlitTexture() override
    {
        Log("create blit texture");
        return ProduceObject(kBlitObjectClass, 0, kMemBaseObject, ObjectCreationMode::Default);
    }
    void SetScreenBlitTextureSize(Object&, int width, int height) override
    {
        Log("blit texture " + Size(width, height));
    }
    Object* CreateScreenBlitMaterial(Object&) override
    {
        Log("create blit material");
        return blitShaderMissing ? nullptr
                                 : ProduceObject(kBlitObjectClass, 0, kMemBaseObject, ObjectCreationMode::Default);
    }
    const ShaderChannelMap* ApplyScreenBlitPass(Object&) override
    {
        Log("apply blit pass");
        return BlitChannels();
    }
    void SetFlipProjectionY(bool flip) override { Log(flip ? "flip on" : "flip off"); }
    void PresentFrameToDisplays(const ShaderChannelMap* channels) override
    {
        Log(channels == BlitChannels() ? "present with the blit pass"
            : channels                 ? "present with another pass"
                                       : "present");
    }
    const ShaderChannelMap* BlitChannels() const { return reinterpret_cast<const ShaderChannelMap*>(&m_BlitToken); }

    static std::string Size(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }
    void Log(const std::string& entry) { calls.push_back(entry); }
    bool Called(const std::string& entry) const
    {
        for (const std::string& call : calls)
            if (call == entry)
                return true;
        return false;
    }

    int renderer = 17;
    bool stereo = false;
    int failSwitches = 0;
    bool failAllSwitches = false;
    bool failContext = false;
    bool refuseDisplays = false;
    WindowHandle displayWindow = nullptr;
    bool screenBlit = false;
    bool blitShaderMissing = false;
    std::vector<std::string> calls;
    // The sample count of the last resolution change's surface values.
    int surfaceSamples = -1;
    // A stand-in named object class of the object model's fixture.
    static constexpr int kBlitObjectClass = 150;

private:
    int m_BlitToken = 0;
};

// Scripted displays, a recording device, player settings, preferences in memory and a clean screen manager.
class ScreenTest : public PlayerObjectTest
{
protected:
    void SetUp() override
    {
        PlayerObjectTest::SetUp();
        UseMemoryRegistry();
        SetCompanyProductNamesQuery([](EngineString& company, EngineString& product) {
            company = "Screen Test Co";
            product = "Screens";
        });
        ClearErrorDetails();
        ResetSystemCursor();
        settings = Produce<PlayerSettings>();
        ManagerContext::Get().SetManager(ManagerContext::kPlayerSettings, settings);
        SetPlayerGraphicsDevice(&device);
        // The shell as a start finds it: a window an earlier test destroyed asked to quit, which the window
        // procedure's activation handling then heeds. The single-instance lock belongs to the process.
        PlayerShellState& shell = GetPlayerShellState();
        shell = PlayerShellState{.singleInstance = shell.singleInstance};
    }

    void TearDown() override
    {
        if (m_Window)
            DestroyWindow(m_Window);
        DestroyScreenManager();
        SetPlayerGraphicsDevice(nullptr);
        SetDisplayModeTestHook(nullptr);
        ClearScriptedDisplays();
        ResetSystemCursor();
        ClearErrorDetails();
        SetCompanyProductNamesQuery(nullptr);
        UseFileRegistry();
        PlayerObjectTest::TearDown();
    }

    // One monitor at 0,0 of the given current mode listing the given modes.
    void ScriptMonitor(ScriptedDisplayMode current, const std::vector<ScriptedDisplayMode>& modes)
    {
        m_Modes = modes;
        ScriptedDisplay display;
        display.current = current;
        display.modes = m_Modes.data();
        display.modeCount = static_cast<int>(m_Modes.size());
        SetScriptedDisplays(&display, 1);
    }

    // Monitors at their corners with their current modes, each listing the same modes.
    void ScriptMonitors(std::vector<ScriptedDisplay> displays, const std::vector<ScriptedDisplayMode>& modes)
    {
        m_Modes = modes;
        for (ScriptedDisplay& display : displays) {
            display.modes = m_Modes.data();
            display.modeCount = static_cast<int>(m_Modes.size());
        }
        SetScriptedDisplays(displays.data(), static_cast<int>(displays.size()));
    }

    // The screen manager with a captioned window of the given client size.
    ScreenManagerWin& ScreenWithWindow(int width, int height, uint32_t style = 0x00CA0000)
    {
        static const bool registered =
            RegisterWindowClass(u"ScreenTestWindow", &DefWindowProcW, 0) != 0 || FindWindowClass(u"ScreenTestWindow");
        EXPECT_TRUE(registered);
        m_Window = CreateWindowExW(0, u"ScreenTestWindow", u"", style, 0, 0, width, height, nullptr, nullptr);
        CreateScreenManager();
        GetScreenManager()->SetWindow(m_Window);
        return *GetScreenManager();
    }

    WindowHandle Window() const { return m_Window; }

    ScreenTestDevice device;
    PlayerSettings* settings = nullptr;

private:
    std::vector<ScriptedDisplayMode> m_Modes;
    WindowHandle m_Window = nullptr;
};
