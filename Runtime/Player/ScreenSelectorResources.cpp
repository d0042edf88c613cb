#include "Runtime/Player/ScreenSelector.h"

// The selector's dialog templates, positions and sizes in dialog units.
namespace {
constexpr uint32_t kVisibleChild = WS_CHILD | WS_VISIBLE;

const DialogItemTemplate kSelectorItems[] = {
    {IDOK, "Button", "Play!", kVisibleChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 193, 228, 50, 14},
    {IDCANCEL, "Button", "Quit", kVisibleChild | WS_TABSTOP | BS_PUSHBUTTON, 252, 228, 50, 14},
    {IDC_STATIC, "Button", "", kVisibleChild | BS_GROUPBOX, 7, 3, 295, 108},
    {kBannerControl, "Static", "", kVisibleChild | SS_BITMAP | SS_CENTERIMAGE, 9, 9, 291, 100},
    {kSelectorTabs, "SysTabControl32", "", kVisibleChild | WS_TABSTOP, 7, 115, 295, 106},
};

const DialogItemTemplate kGraphicsItems[] = {
    {IDC_STATIC, "Static", "Screen resolution", kVisibleChild, 7, 9, 56, 8},
    {kResolutionList, "ComboBox", "", kVisibleChild | WS_TABSTOP | CBS_DROPDOWNLIST, 73, 7, 84, 90},
    {kWindowedCheck, "Button", "Windowed", kVisibleChild | WS_TABSTOP | BS_AUTOCHECKBOX, 169, 7, 49, 10},
    {IDC_STATIC, "Static", "Graphics quality", kVisibleChild, 7, 26, 52, 8},
    {kQualityList, "ComboBox", "", kVisibleChild | WS_TABSTOP | CBS_DROPDOWNLIST, 73, 25, 84, 76},
    {IDC_STATIC, "Static", "Select monitor", kVisibleChild, 7, 43, 56, 8},
    {kMonitorList, "ComboBox", "", kVisibleChild | WS_TABSTOP | CBS_DROPDOWNLIST, 73, 43, 84, 90},
    {kStereoCheck, "Button", "Stereo 3D", kVisibleChild | WS_TABSTOP | BS_AUTOCHECKBOX, 169, 20, 48, 10},
};

const DialogItemTemplate kInputItems[] = {
    {kInputList, "SysListView32", "", kVisibleChild | WS_TABSTOP | LVS_REPORT, 7, 7, 269, 58},
    {IDC_STATIC, "Static", "Double-click an entry to change it", kVisibleChild, 7, 68, 200, 8},
};

const DialogItemTemplate kPromptItems[] = {
    {kCapturePromptText, "Static", "???", kVisibleChild, 7, 7, 125, 19},
};

constexpr uint32_t kPageStyle = WS_CHILD | DS_CONTROL;

template <size_t N> constexpr int32_t Count(const DialogItemTemplate (&)[N])
{
    return static_cast<int32_t>(N);
}
} // namespace

void RegisterScreenSelectorTemplates()
{
    RegisterDialogTemplate({kScreenSelectorDialog, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, "ScreenSel",
                            309, 250, kSelectorItems, Count(kSelectorItems)});
    RegisterDialogTemplate(
        {kGraphicsPageDialog, kPageStyle, 0, nullptr, 227, 56, kGraphicsItems, Count(kGraphicsItems)});
    RegisterDialogTemplate({kInputPageDialog, kPageStyle, 0, nullptr, 283, 79, kInputItems, Count(kInputItems)});
    RegisterDialogTemplate({kCapturePromptDialog, WS_POPUP | WS_CAPTION | WS_VISIBLE, WS_EX_TOPMOST | WS_EX_TOOLWINDOW,
                            "Input Configuration", 139, 33, kPromptItems, Count(kPromptItems)});
}
