#include "Runtime/Player/ScreenSelector.h"

#include "Platform/Registry/PlayerPrefs.h"
#include "Platform/Win32/BitmapFile.h"
#include "Platform/Win32/DialogHost.h"
#include "Platform/Win32/DialogTabs.h"
#include "Platform/Win32/StartupHelpers.h"
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/UnicodeConversion.h"
#include "Runtime/Player/DisplayManager.h"
#include "Runtime/Player/EngineServices.h"
#include "Runtime/Player/PlayerMain.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"

#include <cstdio>
#include <cstdlib>

namespace {
struct SelectorState
{
    const ScreenSelectorSetup* setup = nullptr;
    DialogTabs tabs;
    // Row of the resolution list to index of the screen manager's list.
    std::vector<int32_t> resolutionRows;
    // The banner as loaded, and the copy the banner control shows.
    BitmapImage banner;
    BitmapImage shownBanner;
};
SelectorState g_Selector;

intptr_t SelectorProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

const char* const kPageTitles[] = {"Graphics", "Input"};
const int kPageTemplates[] = {kGraphicsPageDialog, kInputPageDialog, 0};

WindowHandle GraphicsItem(int id)
{
    return g_Selector.tabs.GetPageItem(0, id);
}

void FetchResolutions(ResolutionList& resolutions, int& desktopWidth, int& desktopHeight)
{
    resolutions.clear();
    desktopWidth = desktopHeight = 0;
    const ScreenSelectorSetup& setup = *g_Selector.setup;
    if (setup.getResolutions)
        setup.getResolutions(resolutions, desktopWidth, desktopHeight, setup.resolutionsUser);
}

void FillResolutionList(bool fullscreen)
{
    const ScreenSelectorSetup& setup = *g_Selector.setup;
    WindowHandle list = GraphicsItem(kResolutionList);
    g_Selector.resolutionRows.clear();
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    ResolutionList resolutions;
    int desktopWidth = 0, desktopHeight = 0;
    FetchResolutions(resolutions, desktopWidth, desktopHeight);
    g_Selector.resolutionRows = ListResolutionRows(resolutions, fullscreen, desktopWidth, desktopHeight);
    for (int32_t index : g_Selector.resolutionRows) {
        const EngineString text = FormatResolutionRow(resolutions[static_cast<size_t>(index)]);
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
    }
    const int width = PlayerPrefs::GetInt(kScreenWidthPreference, setup.defaultScreenWidth);
    const int height = PlayerPrefs::GetInt(kScreenHeightPreference, setup.defaultScreenHeight);
    const int row = ClosestResolutionRow(resolutions, g_Selector.resolutionRows, width, height);
    if (row >= 0)
        SendMessageW(list, CB_SETCURSEL, static_cast<uintptr_t>(row), 0);
}

void FillQualityList()
{
    const ScreenSelectorSetup& setup = *g_Selector.setup;
    WindowHandle list = GraphicsItem(kQualityList);
    for (const EngineString& name : setup.qualityNames)
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
    const int count = static_cast<int>(setup.qualityNames.size());
    int stored = PlayerPrefs::GetInt(kGraphicsQualityPreference, setup.currentQuality);
    if (stored > count - 1)
        stored = count - 1;
    if (stored < 0)
        stored = 0;
    if (count > 0)
        SendMessageW(list, CB_SETCURSEL, static_cast<uintptr_t>(stored), 0);
}

void FillMonitorList()
{
    const ScreenSelectorSetup& setup = *g_Selector.setup;
    WindowHandle list = GraphicsItem(kMonitorList);
    for (int i = 0; i < setup.displayCount; ++i) {
        const EngineString text = FormatMonitorRow(i, setup.displayCount);
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
    }
    int selected = setup.monitorOption >= 0 ? setup.monitorOption : PlayerPrefs::GetInt(kSelectMonitorPreference, 0);
    if (selected < 0)
        selected = 0;
    if (selected > setup.displayCount - 1)
        selected = setup.displayCount - 1;
    if (setup.displayCount > 0)
        SendMessageW(list, CB_SETCURSEL, static_cast<uintptr_t>(selected), 0);
    if (setup.monitorListLocked)
        EnableWindow(list, false);
}

bool IsChecked(WindowHandle control)
{
    return SendMessageW(control, BM_GETCHECK, 0, 0) == static_cast<intptr_t>(BST_CHECKED);
}

void CentreOnDesktop(WindowHandle dialog)
{
    ResolutionList resolutions;
    int desktopWidth = 0, desktopHeight = 0;
    FetchResolutions(resolutions, desktopWidth, desktopHeight);
    WindowRect rect;
    GetWindowRect(dialog, rect);
    const int x = (desktopWidth - (rect.right - rect.left)) / 2;
    const int y = (desktopHeight - (rect.bottom - rect.top)) / 2;
    SetWindowPos(dialog, nullptr, x > 0 ? x : 0, y > 0 ? y : 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// The banner at the control's height, the control shrunk round it so that it sits centred.
void ShowBanner(WindowHandle dialog)
{
    WindowHandle control = GetDlgItem(dialog, kBannerControl);
    const BitmapImage& banner = g_Selector.banner;
    if (!control || banner.width == 0)
        return;
    ClientRect client;
    GetClientRect(control, client);
    const int controlWidth = client.right - client.left;
    const int controlHeight = client.bottom - client.top;
    g_Selector.shownBanner = banner.height != controlHeight ? ScaleBitmapToHeight(banner, controlHeight) : banner;
    const BitmapImage& shown = g_Selector.shownBanner;
    SendMessageW(control, STM_SETIMAGE, 0, reinterpret_cast<intptr_t>(&shown));
    const int shrinkX = controlWidth > shown.width ? controlWidth - shown.width : 0;
    const int shrinkY = controlHeight > shown.height ? controlHeight - shown.height : 0;
    if (shrinkX == 0 && shrinkY == 0)
        return;
    int x = 0, y = 0;
    GetChildPosition(control, x, y);
    SetWindowPos(control, nullptr, x + shrinkX / 2, y + shrinkY / 2, controlWidth - shrinkX, controlHeight - shrinkY,
                 SWP_NOZORDER);
}

void InitializeSelector(WindowHandle dialog)
{
    const ScreenSelectorSetup& setup = *g_Selector.setup;
    // The pages forward to the selector's procedure, so their controls report here.
    g_Selector.tabs.Init(GetDlgItem(dialog, kSelectorTabs), kPageTitles, kPageTemplates, 0, &SelectorProc);
    CentreOnDesktop(dialog);
    SetForegroundWindow(dialog);
    ShowBanner(dialog);
    WideString caption;
    ConvertUTF8ToWide(setup.productName + " Configuration", caption);
    SetWindowTextW(dialog, caption.c_str());
    const bool fullscreen = PlayerPrefs::GetInt(kFullscreenPreference, setup.defaultIsFullScreen) != 0;
    FillResolutionList(fullscreen);
    FillQualityList();
    FillMonitorList();
    SendMessageW(GraphicsItem(kWindowedCheck), BM_SETCHECK, fullscreen ? BST_UNCHECKED : BST_CHECKED, 0);
    WindowHandle stereo = GraphicsItem(kStereoCheck);
    if (setup.stereoCapable && setup.stereoSetting)
        SendMessageW(stereo, BM_SETCHECK,
                     PlayerPrefs::GetInt(kStereo3DPreference, 1) != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    else
        ShowWindow(stereo, SW_HIDE);
    if (setup.input)
        FillInputList(g_Selector.tabs.GetPageItem(1, kInputList), *setup.input);
}

void WriteChoices()
{
    const ScreenSelectorSetup& setup = *g_Selector.setup;
    const intptr_t resolutionRow = SendMessageW(GraphicsItem(kResolutionList), CB_GETCURSEL, 0, 0);
    if (resolutionRow >= 0 && static_cast<size_t>(resolutionRow) < g_Selector.resolutionRows.size()) {
        ResolutionList resolutions;
        int desktopWidth = 0, desktopHeight = 0;
        FetchResolutions(resolutions, desktopWidth, desktopHeight);
        const size_t index = static_cast<size_t>(g_Selector.resolutionRows[static_cast<size_t>(resolutionRow)]);
        if (index < resolutions.size()) {
            PlayerPrefs::SetInt(kScreenWidthPreference, resolutions[index].width);
            PlayerPrefs::SetInt(kScreenHeightPreference, resolutions[index].height);
        }
    }
    const intptr_t qualityRow = SendMessageW(GraphicsItem(kQualityList), CB_GETCURSEL, 0, 0);
    const bool qualityValid = qualityRow >= 0 && static_cast<size_t>(qualityRow) < setup.qualityNames.size();
    PlayerPrefs::SetInt(kGraphicsQualityPreference,
                        qualityValid ? static_cast<int32_t>(qualityRow) : setup.currentQuality);
    PlayerPrefs::SetInt(kFullscreenPreference, IsChecked(GraphicsItem(kWindowedCheck)) ? 0 : 1);
    if (setup.stereoCapable)
        PlayerPrefs::SetInt(kStereo3DPreference, IsChecked(GraphicsItem(kStereoCheck)) ? 1 : 0);
    const intptr_t monitorRow = SendMessageW(GraphicsItem(kMonitorList), CB_GETCURSEL, 0, 0);
    if (monitorRow >= 0)
        PlayerPrefs::SetInt(kSelectMonitorPreference, static_cast<int32_t>(monitorRow));
}

void CloseSelector(WindowHandle window, intptr_t result)
{
    g_Selector.tabs.Destroy();
    EndDialog(GetRootWindow(window), result);
}

intptr_t OnCommand(WindowHandle window, int id, int code)
{
    switch (id) {
    case kWindowedCheck:
        FillResolutionList(!IsChecked(GraphicsItem(kWindowedCheck)));
        return 1;
    case kMonitorList:
        if (code != CBN_SELCHANGE)
            return 0;
        PlayerPrefs::SetInt(kSelectMonitorPreference,
                            static_cast<int32_t>(SendMessageW(GraphicsItem(kMonitorList), CB_GETCURSEL, 0, 0)));
        FillResolutionList(!IsChecked(GraphicsItem(kWindowedCheck)));
        return 1;
    case IDOK:
        WriteChoices();
        CloseSelector(window, IDOK);
        return 1;
    case IDCANCEL:
        CloseSelector(window, IDCANCEL);
        return 1;
    default:
        return 0;
    }
}

intptr_t OnNotify(const NotifyHeader& header)
{
    const int id = static_cast<int>(header.idFrom);
    if (id == kSelectorTabs)
        return DialogTabs::OnNotify(header);
    if (id == kInputList && header.code == NM_DBLCLK && g_Selector.setup->input) {
        const ListViewActivation& activation = reinterpret_cast<const ListViewActivation&>(header);
        // Column 0 names the control; 1 edits the primary binding, 2 the secondary one.
        if (activation.subItem == 1 || activation.subItem == 2)
            ConfigureInputRow(GetParent(header.from), header.from, activation.item, activation.subItem == 2,
                              *g_Selector.setup->input);
        return 1;
    }
    return 0;
}

intptr_t SelectorProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        InitializeSelector(window);
        return 1;
    case WM_COMMAND:
        return OnCommand(window, static_cast<int>(wParam & 0xFFFF), static_cast<int>((wParam >> 16) & 0xFFFF));
    case WM_NOTIFY:
        return lParam ? OnNotify(*reinterpret_cast<const NotifyHeader*>(lParam)) : 0;
    default:
        return 0;
    }
}

void WriteMissingDefaults(const ScreenSelectorSetup& setup)
{
    const std::pair<const char*, int32_t> defaults[] = {
        {kScreenWidthPreference, setup.defaultScreenWidth},
        {kScreenHeightPreference, setup.defaultScreenHeight},
        {kFullscreenPreference, setup.defaultIsFullScreen ? 1 : 0},
        {kGraphicsQualityPreference, setup.currentQuality},
        {kSelectMonitorPreference, setup.primaryDisplay},
    };
    for (const auto& [key, value] : defaults)
        if (!PlayerPrefs::HasKey(key))
            PlayerPrefs::SetInt(key, value);
}

void ScreenManagerResolutions(ResolutionList& resolutions, int& desktopWidth, int& desktopHeight, void*)
{
    ScreenManagerWin* screen = GetScreenManager();
    if (!screen)
        return;
    screen->GetResolutions(resolutions);
    desktopWidth = screen->GetState().desktopWidth;
    desktopHeight = screen->GetState().desktopHeight;
}

ScreenSelectorSetup SetupFromManagers()
{
    ScreenSelectorSetup setup;
    if (const PlayerSettings* settings = GetPlayerSettings()) {
        setup.productName = settings->productName;
        setup.defaultScreenWidth = settings->defaultScreenWidth;
        setup.defaultScreenHeight = settings->defaultScreenHeight;
        setup.defaultIsFullScreen = settings->defaultIsFullScreen;
        setup.stereoSetting = settings->m_Stereoscopic3D;
        setup.monitorListLocked = false;
        if (const PlayerGraphicsDevice* device = GetExistingPlayerGraphicsDevice())
            setup.monitorListLocked =
                device->GetRendererKind() == kScreenRendererD3D9 && settings->d3d9FullscreenMode == 0;
    }
    if (const QualitySettings* quality = GetQualitySettings()) {
        for (const EngineString& name : quality->GetNames())
            setup.qualityNames.push_back(name);
        setup.currentQuality = quality->GetCurrentIndex();
    }
    if (GetMonitorCount() == 0)
        EnumerateMonitors();
    setup.displayCount = GetMonitorCount();
    setup.primaryDisplay = GetPrimaryMonitorIndex();
    setup.monitorOption = GetPlayerShellState().screenOptions.monitorIndex;
    if (const PlayerGraphicsDevice* device = GetExistingPlayerGraphicsDevice())
        setup.stereoCapable = device->SupportsStereo();
    setup.getResolutions = &ScreenManagerResolutions;
    setup.input = GetInputManager();
    setup.bannerPath = AppendPathName(GetDataFolder(), "ScreenSelector.bmp");
    return setup;
}
} // namespace

bool ShouldShowScreenSelector(int displayResolutionDialog, bool modifierHeld, bool optionGiven)
{
    if (displayResolutionDialog == 1)
        return true;
    return displayResolutionDialog == 2 && (modifierHeld || optionGiven);
}

EngineString FormatResolutionRow(const Resolution& resolution)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%i x %i%s", resolution.width, resolution.height,
                  resolution.height > resolution.width ? " (rotated)" : "");
    return text;
}

std::vector<int32_t> ListResolutionRows(const ResolutionList& resolutions, bool fullscreen, int desktopWidth,
                                        int desktopHeight)
{
    std::vector<int32_t> rows;
    for (size_t i = 0; i < resolutions.size(); ++i)
        if (fullscreen || i == 0 || (resolutions[i].width < desktopWidth && resolutions[i].height < desktopHeight))
            rows.push_back(static_cast<int32_t>(i));
    return rows;
}

int ClosestResolutionRow(const ResolutionList& resolutions, const std::vector<int32_t>& rows, int width, int height)
{
    int best = -1;
    int64_t bestDistance = 0;
    for (size_t row = 0; row < rows.size(); ++row) {
        const Resolution& candidate = resolutions[static_cast<size_t>(rows[row])];
        const int64_t distance = std::llabs(static_cast<int64_t>(width) - candidate.width) +
                                 std::llabs(static_cast<int64_t>(height) - candidate.height);
        if (best < 0 || distance < bestDistance) {
            best = static_cast<int>(row);
            bestDistance = distance;
        }
    }
    return best;
}

EngineString FormatMonitorRow(int index, int count)
{
    const char* suffix = "";
    if (count >= 2 && index == 0)
        suffix = " (Left)";
    else if (count >= 2 && index == count - 1)
        suffix = " (Right)";
    char text[48];
    std::snprintf(text, sizeof(text), "Display %i%s", index + 1, suffix);
    return text;
}

bool RunScreenSelector(const ScreenSelectorSetup& setup)
{
    RegisterScreenSelectorTemplates();
    // A dialog nobody can see answers Play at once: it leaves the preferences as they were, so that a first start
    // still finds no stored size and takes the native one.
    if (CanAnswerDialogs())
        WriteMissingDefaults(setup);
    if (setup.input)
        LoadInputOverrides(*setup.input);
    g_Selector.setup = &setup;
    // A missing or unusable banner file leaves the banner empty.
    if (!setup.bannerPath.empty())
        LoadBitmapFile(setup.bannerPath.c_str(), g_Selector.banner);
    const intptr_t result = DialogBoxParamA(nullptr, kScreenSelectorDialog, nullptr, &SelectorProc, 0);
    // A dialog closed without a command still had its pages made.
    g_Selector.tabs.Destroy();
    g_Selector.setup = nullptr;
    g_Selector.banner = BitmapImage();
    g_Selector.shownBanner = BitmapImage();
    return result != IDCANCEL;
}

bool ShowScreenSelector()
{
    const PlayerSettings* settings = GetPlayerSettings();
    const int setting = settings ? settings->displayResolutionDialog : 0;
    if (!ShouldShowScreenSelector(setting, AreModifierKeysHeld(), HasCommandLineArgument("show-screen-selector")))
        return true;
    const ScreenSelectorSetup setup = SetupFromManagers();
    GetPlayerShellState().screenOptions.monitorIndex = -1;
    return RunScreenSelector(setup);
}
