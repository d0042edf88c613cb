#pragma once

#include "Platform/Win32/DialogTemplate.h"
#include "Runtime/Player/ScreenManager.h"

#include <cstdint>
#include <vector>

class InputManager;

// The configuration dialog shown before the first frame: resolution, windowed, quality level, monitor and stereo
// on the "Graphics" page, the input axes on the "Input" page. Its outputs are player preferences and one answer,
// play or quit. Main thread only; modal.

constexpr int kScreenSelectorDialog = 9;
constexpr int kGraphicsPageDialog = 107;
constexpr int kInputPageDialog = 108;
constexpr int kCapturePromptDialog = 109;

constexpr int kBannerControl = 1001;
constexpr int kWindowedCheck = 1009;
constexpr int kResolutionList = 1010;
constexpr int kQualityList = 1011;
constexpr int kStereoCheck = 1012;
constexpr int kMonitorList = 1013;
constexpr int kSelectorTabs = 1016;
constexpr int kInputList = 1017;
constexpr int kCapturePromptText = 1018;

// What the dialog shows and where its lists come from; ShowScreenSelector fills it from the managers.
struct ScreenSelectorSetup
{
    EngineString productName;
    int32_t defaultScreenWidth = 1024;
    int32_t defaultScreenHeight = 768;
    bool defaultIsFullScreen = true;
    std::vector<EngineString> qualityNames;
    int32_t currentQuality = 0;
    int32_t displayCount = 1;
    int32_t primaryDisplay = 0;
    // The display the "monitor" option chose, -1 when none.
    int32_t monitorOption = -1;
    // The graphics device reports stereo output; the player settings ask for stereo.
    bool stereoCapable = false;
    bool stereoSetting = false;
    // Direct3D 9 in exclusive fullscreen cannot change monitors here.
    bool monitorListLocked = false;
    // The screen manager's resolutions and the desktop size, asked again for every refill.
    void (*getResolutions)(ResolutionList& resolutions, int& desktopWidth, int& desktopHeight, void* user) = nullptr;
    void* resolutionsUser = nullptr;
    // The axes the input page edits; none gives an empty page.
    InputManager* input = nullptr;
    // "ScreenSelector.bmp" in the data folder; empty for no banner.
    EngineString bannerPath;
};

// Setting 1 always shows; 2 with Shift, Ctrl or Alt held or the "show-screen-selector" option; anything else never.
bool ShouldShowScreenSelector(int displayResolutionDialog, bool modifierHeld, bool optionGiven);

// "%i x %i", with " (rotated)" when the height is greater than the width.
EngineString FormatResolutionRow(const Resolution& resolution);
// Indices of the resolutions the list shows: all when fullscreen, else the first and those smaller than the desktop
// in both directions.
std::vector<int32_t> ListResolutionRows(const ResolutionList& resolutions, bool fullscreen, int desktopWidth,
                                        int desktopHeight);
// The row nearest to the size (sum of both differences, the first on a tie); -1 without rows.
int ClosestResolutionRow(const ResolutionList& resolutions, const std::vector<int32_t>& rows, int width, int height);
// "Display %i" with " (Left)" for the first and " (Right)" for the last of two or more.
EngineString FormatMonitorRow(int index, int count);

// Writes the missing preferences' defaults, loads the input overrides and runs the dialog; true to play.
bool RunScreenSelector(const ScreenSelectorSetup& setup);
// The start-up's call after the graphics start: decides from the player settings whether to show the dialog, then
// runs it with what the managers report. The "monitor" option is consumed.
bool ShowScreenSelector();

void RegisterScreenSelectorTemplates();

// The input page.
void LoadInputOverrides(InputManager& input);
void FillInputList(WindowHandle list, const InputManager& input);
void ConfigureInputRow(WindowHandle page, WindowHandle list, int row, bool secondary, InputManager& input);
// Shows the prompt and waits for a key (key rows) or a joystick movement (joystick rows). Joystick rows report
// success; key rows report their code through the output only. Outputs start at -1.
bool CaptureInput(WindowHandle owner, int row, int& keyCode, int& joystick, int& axis, InputManager& input);

// The text of the list's control column and the names it shows for key codes.
EngineString InputKeyDisplayName(int keyCode);
// A joystick preference's value: digits with at most one leading sign and one '.' or ','; false when not a number.
bool ParseJoystickPreference(const EngineString& text, int32_t& value);
