#include "Platform/Win32/DialogHost.h"
#include "Platform/Win32/DialogTabs.h"
#include "Platform/Win32/DialogTemplate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dialog_template_tests {
namespace {
constexpr int kHostDialog = 900;
constexpr int kSmallPage = 901;
constexpr int kLargePage = 902;
constexpr int kTabControl = 1016;
constexpr int kPageCheck = 1009;
constexpr int kPageList = 1010;

const DialogItemTemplate kHostItems[] = {
    {IDOK, "Button", "Play!", WS_VISIBLE | BS_DEFPUSHBUTTON, 193, 228, 50, 14},
    {IDCANCEL, "Button", "Quit", WS_VISIBLE | BS_PUSHBUTTON, 252, 228, 50, 14},
    {kTabControl, "SysTabControl32", "", WS_VISIBLE, 7, 115, 295, 106},
};
const DialogItemTemplate kSmallItems[] = {
    {kPageCheck, "Button", "Windowed", WS_VISIBLE | BS_AUTOCHECKBOX, 169, 7, 49, 10},
    {kPageList, "ComboBox", "", WS_VISIBLE | CBS_DROPDOWNLIST, 73, 7, 84, 90},
};
const DialogItemTemplate kLargeItems[] = {
    {1017, "SysListView32", "", WS_VISIBLE | LVS_REPORT, 0, 0, 400, 200},
};

uint32_t g_TabStyle = 0;
std::vector<std::string> g_Commands;
DialogTabs g_Tabs;

void RegisterTemplates()
{
    static DialogItemTemplate hostItems[3];
    std::copy(std::begin(kHostItems), std::end(kHostItems), hostItems);
    hostItems[2].style = WS_VISIBLE | g_TabStyle;
    RegisterDialogTemplate(
        {kHostDialog, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, "Host", 309, 250, hostItems, 3});
    RegisterDialogTemplate({kSmallPage, WS_CHILD | DS_CONTROL, 0, nullptr, 227, 56, kSmallItems, 2});
    RegisterDialogTemplate({kLargePage, WS_CHILD | DS_CONTROL, 0, nullptr, 400, 200, kLargeItems, 1});
}

const char* const kTitles[] = {"Graphics", "Input"};
const int kPages[] = {kSmallPage, kLargePage, 0};

intptr_t HostProc(WindowHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        g_Tabs.Init(GetDlgItem(dialog, kTabControl), kTitles, kPages, 0, &HostProc);
        return 1;
    case WM_NOTIFY:
        return DialogTabs::OnNotify(*reinterpret_cast<const NotifyHeader*>(lParam));
    case WM_COMMAND:
        g_Commands.push_back(std::to_string(wParam & 0xFFFF) + ":" + std::to_string(wParam >> 16));
        if ((wParam & 0xFFFF) == IDOK || (wParam & 0xFFFF) == IDCANCEL) {
            g_Tabs.Destroy();
            EndDialog(GetRootWindow(dialog), static_cast<intptr_t>(wParam & 0xFFFF));
        }
        return 1;
    default:
        return 0;
    }
}

struct Placement
{
    int x, y, width, height;
};
Placement PlacementOf(WindowHandle window)
{
    WindowRect rect;
    GetWindowRect(window, rect);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}
} // namespace

class DialogTemplateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_TabStyle = 0;
        g_Commands.clear();
        liveAtStart = GetLiveWindowCount();
        RegisterTemplates();
    }
    void TearDown() override
    {
        SetDialogScript(nullptr, nullptr);
        if (dialog && IsWindow(dialog)) {
            g_Tabs.Destroy();
            DestroyWindow(dialog);
        }
        EXPECT_EQ(GetLiveWindowCount(), liveAtStart);
    }
    WindowHandle Open()
    {
        RegisterTemplates();
        dialog = CreateDialogParamA(nullptr, kHostDialog, nullptr, &HostProc, 0);
        return dialog;
    }

    WindowHandle dialog = nullptr;
    int liveAtStart = 0;
};

TEST_F(DialogTemplateTest, ControlsTakeTheTemplatePlacesInPixelsThroughTheBaseUnits)
{
    ASSERT_TRUE(Open());
    ClientRect client;
    GetClientRect(dialog, client);
    EXPECT_EQ(client.right, 309 * kDialogBaseUnitX / 4);
    EXPECT_EQ(client.bottom, 250 * kDialogBaseUnitY / 8);
    const Placement play = PlacementOf(GetDlgItem(dialog, IDOK));
    EXPECT_EQ(play.x, 193 * kDialogBaseUnitX / 4);
    EXPECT_EQ(play.y, 228 * kDialogBaseUnitY / 8);
    EXPECT_EQ(play.width, (193 + 50) * kDialogBaseUnitX / 4 - 193 * kDialogBaseUnitX / 4);
    EXPECT_EQ(GetDlgCtrlID(GetDlgItem(dialog, IDCANCEL)), IDCANCEL);
    EXPECT_EQ(GetDlgItem(dialog, 4242), nullptr);
    // Page controls are found through the tab set, not on the host itself.
    EXPECT_EQ(GetDlgItem(dialog, kPageCheck), nullptr);
    EXPECT_EQ(g_Tabs.GetPageItem(0, kPageCheck), FindDialogControl(dialog, kPageCheck));
}

TEST_F(DialogTemplateTest, PageAreaFollowsWhereTheTabsSit)
{
    // Offsets as multiples of the item rectangle: {x: iw, y: ih, width: iw, height: ih} coefficients plus pixels.
    struct Expect
    {
        uint32_t style;
        int xIw, xPx, yIh, yPx, wIw, wPx, hIh, hPx;
    };
    const Expect cases[] = {
        {0, 0, 4, 1, 6, 0, -12, -1, -16},
        {TCS_BOTTOM, 0, 4, 0, 6, 0, -12, -1, -16},
        {TCS_VERTICAL, 1, 4, 0, 6, -1, -12, 0, -12},
        {TCS_VERTICAL | TCS_BOTTOM, 0, 4, 0, 6, -1, -12, 0, -12},
    };
    for (const Expect& c : cases) {
        SCOPED_TRACE(c.style);
        g_TabStyle = c.style;
        ASSERT_TRUE(Open());
        WindowHandle tabs = GetDlgItem(dialog, kTabControl);
        const Placement control = PlacementOf(tabs);
        ItemRect item{};
        ASSERT_EQ(SendMessageW(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<intptr_t>(&item)), 1);
        const int ih = item.bottom - item.top;
        const int iw = item.right - item.left;
        ASSERT_GT(ih, 0);
        ASSERT_GT(iw, 0);
        PageArea area{};
        DialogTabs::GetPageArea(tabs, area);
        EXPECT_EQ(area.x, control.x + c.xIw * iw + c.xPx);
        EXPECT_EQ(area.y, control.y + c.yIh * ih + c.yPx);
        EXPECT_EQ(area.width, control.width + c.wIw * iw + c.wPx);
        EXPECT_EQ(area.height, control.height + c.hIh * ih + c.hPx);
        g_Tabs.Destroy();
        DestroyWindow(dialog);
        dialog = nullptr;
    }
}

TEST_F(DialogTemplateTest, SmallerPageIsCentredLargerOneSitsAtTheCorner)
{
    ASSERT_TRUE(Open());
    PageArea area{};
    DialogTabs::GetPageArea(GetDlgItem(dialog, kTabControl), area);
    const Placement small = PlacementOf(g_Tabs.GetPage(0));
    ASSERT_LT(small.width, area.width);
    ASSERT_LT(small.height, area.height);
    EXPECT_EQ(small.x, area.x + (area.width - small.width) / 2);
    EXPECT_EQ(small.y, area.y + (area.height - small.height) / 2);
    EXPECT_EQ(small.width, 227 * kDialogBaseUnitX / 4);
    const Placement large = PlacementOf(g_Tabs.GetPage(1));
    EXPECT_EQ(large.x, area.x);
    EXPECT_EQ(large.y, area.y);
    EXPECT_EQ(large.width, 400 * kDialogBaseUnitX / 4);
    EXPECT_EQ(large.height, 200 * kDialogBaseUnitY / 8);
}

TEST_F(DialogTemplateTest, SwitchingTabsTwiceKeepsThePageAndItsControlStates)
{
    ASSERT_TRUE(Open());
    ShowWindow(dialog, SW_SHOW);
    ASSERT_TRUE(IsWindowVisible(g_Tabs.GetPage(0)));
    ASSERT_FALSE(IsWindowVisible(g_Tabs.GetPage(1)));
    WindowHandle list = g_Tabs.GetPageItem(0, kPageList);
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>("640 x 480"));
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>("800 x 600"));
    ASSERT_TRUE(ClickDialogControl(dialog, kPageCheck));
    ASSERT_TRUE(SelectDialogRow(dialog, kPageList, 1));
    // The page's controls report to the host's procedure.
    EXPECT_EQ(g_Commands, (std::vector<std::string>{"1009:0", "1010:1"}));

    ASSERT_TRUE(SelectDialogRow(dialog, kTabControl, 1));
    EXPECT_EQ(g_Tabs.GetCurrentIndex(), 1);
    EXPECT_FALSE(IsWindowVisible(g_Tabs.GetPage(0)));
    EXPECT_TRUE(IsWindowVisible(g_Tabs.GetPage(1)));
    // A control on a hidden page cannot be reached.
    EXPECT_FALSE(ClickDialogControl(dialog, kPageCheck));

    ASSERT_TRUE(SelectDialogRow(dialog, kTabControl, 0));
    EXPECT_TRUE(IsWindowVisible(g_Tabs.GetPage(0)));
    EXPECT_EQ(SendMessageW(g_Tabs.GetPageItem(0, kPageCheck), BM_GETCHECK, 0, 0), static_cast<intptr_t>(BST_CHECKED));
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 1);
    const std::vector<DialogControlState> controls = ReadDialogControls(dialog);
    ASSERT_EQ(controls.size(), 6u);
    EXPECT_EQ(controls[2].rows, (std::vector<EngineString>{"Graphics", "Input"}));
    EXPECT_EQ(controls[2].selection, 0);
}

TEST_F(DialogTemplateTest, ModalDialogAnswersThroughTheScriptOrOkWithoutOne)
{
    struct Seen
    {
        int resource = 0;
        EngineString caption;
        size_t controls = 0;
        int answer = IDCANCEL;
    } seen;
    SetDialogScript(
        [](const DialogShown& shown, void* user) {
            Seen& s = *static_cast<Seen*>(user);
            s.resource = shown.resource;
            s.caption = shown.caption;
            s.controls = ReadDialogControls(shown.window).size();
            return s.answer;
        },
        &seen);
    EXPECT_EQ(DialogBoxParamA(nullptr, kHostDialog, nullptr, &HostProc, 0), IDCANCEL);
    EXPECT_EQ(seen.resource, kHostDialog);
    EXPECT_EQ(seen.caption, "Host");
    EXPECT_EQ(seen.controls, 6u);
    // The answer is the button the user pressed: its command ran.
    EXPECT_EQ(g_Commands, (std::vector<std::string>{"2:0"}));

    SetDialogScript(nullptr, nullptr);
    g_Commands.clear();
    // Nobody can answer: OK, and no command runs.
    EXPECT_EQ(DialogBoxParamA(nullptr, kHostDialog, nullptr, &HostProc, 0), IDOK);
    EXPECT_TRUE(g_Commands.empty());
    g_Tabs.Destroy();
    EXPECT_EQ(DialogBoxParamA(nullptr, 4242, nullptr, &HostProc, 0), -1);
}

TEST_F(DialogTemplateTest, DisabledOrOutOfRangeControlsIgnoreTheUser)
{
    ASSERT_TRUE(Open());
    ShowWindow(dialog, SW_SHOW);
    WindowHandle list = g_Tabs.GetPageItem(0, kPageList);
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>("640 x 480"));
    EXPECT_FALSE(SelectDialogRow(dialog, kPageList, 1));
    EXPECT_FALSE(SelectDialogRow(dialog, kPageList, -1));
    EnableWindow(list, false);
    EXPECT_FALSE(IsWindowEnabled(list));
    EXPECT_FALSE(SelectDialogRow(dialog, kPageList, 0));
    EnableWindow(list, true);
    EXPECT_TRUE(SelectDialogRow(dialog, kPageList, 0));
    EXPECT_EQ(SendMessageW(list, CB_SETCURSEL, 5, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_FALSE(DoubleClickListCell(dialog, 1017, 0, 0));
}
} // namespace dialog_template_tests
