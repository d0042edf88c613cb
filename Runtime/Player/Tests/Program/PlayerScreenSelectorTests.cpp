// The configuration dialog as a person meets it: on an X server of the test's own, "-show-screen-selector" opens
// it before the game, drawn; Escape ends the run there, Enter plays.
#include "Platform/Registry/RegistryFile.h"
#include "Platform/Win32/DialogTemplate.h"
#include "Runtime/Player/Tests/Program/ChildProcess.h"
#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"
#include "Runtime/Player/Tests/Program/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace player_screen_selector_tests {
namespace {
constexpr char kSelectorTitle[] = "Courtyard Configuration";
constexpr unsigned long kDialogBackground = 0xF0F0F0;
constexpr unsigned long kDialogFrame = 0x808080;

struct PixelBox
{
    int x, y, width, height;
};
// A rectangle of the selector in dialog units, in pixels.
PixelBox InPixels(int x, int y, int width, int height)
{
    return {x * kDialogBaseUnitX / 4, y * kDialogBaseUnitY / 8, width * kDialogBaseUnitX / 4,
            height * kDialogBaseUnitY / 8};
}

// Pixels darker than the controls' fills and frames: glyphs.
int CountGlyphPixels(const std::vector<unsigned long>& pixels)
{
    int count = 0;
    for (unsigned long pixel : pixels)
        count += ((pixel >> 16) & 0xFF) < 0x60 && ((pixel >> 8) & 0xFF) < 0x60 && (pixel & 0xFF) < 0x60;
    return count;
}
int CountOtherThan(const std::vector<unsigned long>& pixels, unsigned long colour)
{
    int count = 0;
    for (unsigned long pixel : pixels)
        count += pixel != colour;
    return count;
}

// An uncompressed 24-bit bitmap of 8 x 8 pixels, bottom-up as stored: its top half red, its bottom half blue.
std::string RedOverBlueBitmap()
{
    const unsigned char header[] = {'B', 'M', 54 + 192, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                    8,   0,   0,        0, 8, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0,  0, 0, 0,
                                    0,   0,   0,        0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0};
    std::string bytes(reinterpret_cast<const char*>(header), sizeof(header));
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            bytes += row < 4 ? std::string("\xff\x00\x00", 3) : std::string("\x00\x00\xff", 3);
    return bytes;
}
} // namespace

class PlayerScreenSelectorTest : public PlayerProgramTest
{
protected:
    void SetUp() override
    {
        PlayerProgramTest::SetUp();
        ASSERT_TRUE(m_Display.Start()) << "Xvfb did not start";
        CopySampleData();
    }

    std::string OnDisplay(const std::string& options) const
    {
        return "cd " + Quoted(m_Folder.string()) +
               " && exec env -u SDL_VIDEODRIVER -u ORBEL_RUN_SECONDS -u ORBEL_LOG_FILE DISPLAY=" + m_Display.Name() +
               " " + ConfigHomeSetting() + " " + Quoted(ORBEL_RUN_GAME_SCRIPT) + " ./orbel-player -nolog " + options +
               " > run.txt 2>&1";
    }
    std::string Printed() const { return ReadFile(m_Folder / "run.txt"); }

    // The selector once it is drawn: its buttons carry their fill.
    Window WaitForDrawnSelector()
    {
        const Window window = m_Display.WaitForShownWindow(kSelectorTitle, 60);
        if (!window)
            return 0;
        const PixelBox play = InPixels(193, 228, 50, 14);
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (CountOtherThan(m_Display.Grab(window, play.x, play.y, play.width, play.height), kDialogBackground) >
                play.width * play.height / 2)
                return window;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return window;
    }

    // The stored value of a preference of the sample; -1 when there is none.
    int StoredPreference(const std::string& key) const
    {
        RegistryRecords records;
        const fs::path file = ConfigHome() / "Orbel" / "Registry" / "orbel samples" / "courtyard.reg";
        if (ReadRegistryFile(file.string().c_str(), records) != RegistryFileState::kRead)
            return -1;
        for (const RegistryRecord& record : records)
            if (record.name.rfind(key + "_h", 0) == 0 && record.data.size() == 4)
                return record.data[0] | record.data[1] << 8 | record.data[2] << 16 | record.data[3] << 24;
        return -1;
    }

    // The stored text of a string preference of the sample; "(none)" when there is none.
    std::string StoredText(const std::string& key) const
    {
        RegistryRecords records;
        const fs::path file = ConfigHome() / "Orbel" / "Registry" / "orbel samples" / "courtyard.reg";
        if (ReadRegistryFile(file.string().c_str(), records) != RegistryFileState::kRead)
            return "(none)";
        for (const RegistryRecord& record : records)
            if (record.name.rfind(key + "_h", 0) == 0 && !record.data.empty() && record.data.back() == 0)
                return std::string(record.data.begin(), record.data.end() - 1);
        return "(none)";
    }

    // The key prompt ("Input Configuration", 139 x 33 in dialog units) is drawn framed and centred over the selector.
    PixelBox PromptBox() const
    {
        const PixelBox selector = InPixels(0, 0, 309, 250);
        const PixelBox prompt = InPixels(0, 0, 139, 33);
        return {(selector.width - prompt.width) / 2, (selector.height - prompt.height) / 2, prompt.width,
                prompt.height};
    }
    // Whether the prompt's top edge (all frame) shows, waited for until it is as asked.
    bool WaitForPrompt(Window selector, bool shown)
    {
        const PixelBox box = PromptBox();
        for (int attempt = 0; attempt < 300; ++attempt) {
            const bool edge = CountOtherThan(m_Display.Grab(selector, box.x, box.y, box.width, 1), kDialogFrame) == 0;
            if (edge == shown)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    VirtualDisplay m_Display;
};

TEST_F(PlayerScreenSelectorTest, TheOptionOpensTheDrawnSelectorAndEscapeEndsTheRunBeforeTheGame)
{
    ChildProcess run;
    ASSERT_TRUE(run.Start(OnDisplay("-show-screen-selector")));
    const Window window = WaitForDrawnSelector();
    ASSERT_NE(window, 0u) << Printed();
    int width = 0, height = 0;
    ASSERT_TRUE(m_Display.Size(window, width, height));
    EXPECT_EQ(width, 309 * kDialogBaseUnitX / 4);
    EXPECT_EQ(height, 250 * kDialogBaseUnitY / 8);

    for (const PixelBox& button : {InPixels(193, 228, 50, 14), InPixels(252, 228, 50, 14)}) {
        const std::vector<unsigned long> pixels =
            m_Display.Grab(window, button.x, button.y, button.width, button.height);
        EXPECT_GT(CountOtherThan(pixels, kDialogBackground), button.width * button.height / 2);
        EXPECT_GT(CountGlyphPixels(pixels), 10);
    }
    // The graphics page's first row: its label and the selected resolution.
    const PixelBox row = InPixels(20, 150, 240, 14);
    EXPECT_GT(CountGlyphPixels(m_Display.Grab(window, row.x, row.y, row.width, row.height)), 50);
    const PixelBox empty = InPixels(100, 244, 150, 5);
    EXPECT_EQ(CountOtherThan(m_Display.Grab(window, empty.x, empty.y, empty.width, empty.height), kDialogBackground),
              0);

    ASSERT_TRUE(m_Display.PressKey(window, XK_Escape));
    EXPECT_EQ(run.Wait(60), 0) << Printed();
    const std::string printed = Printed();
    EXPECT_NE(printed.find("The player ended with exit code 0.\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Mover"), std::string::npos) << printed;
    // Quit wrote none of the choices: the stereo flag only Play writes.
    EXPECT_EQ(StoredPreference("Screenmanager Stereo 3D"), -1);
}

TEST_F(PlayerScreenSelectorTest, EnterPlaysWithTheSelectedSizeAndClosingTheGameEndsWithZero)
{
    ChildProcess run;
    ASSERT_TRUE(run.Start(OnDisplay("-show-screen-selector -screen-fullscreen 0")));
    const Window selector = WaitForDrawnSelector();
    ASSERT_NE(selector, 0u) << Printed();
    ASSERT_TRUE(m_Display.PressKey(selector, XK_Return));
    const Window game = m_Display.WaitForShownWindow("Courtyard", 60);
    ASSERT_NE(game, 0u) << Printed();
    // Windowed on a 1024 x 768 desktop the list holds the first mode only: Play stored it.
    EXPECT_EQ(StoredPreference("Screenmanager Is Fullscreen mode"), 0);
    const int deadline = 60;
    for (int waited = 0; waited < deadline * 10 && Printed().find(kRestsInWindow) == std::string::npos; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_NE(Printed().find(kRestsInWindow), std::string::npos) << Printed();
    // The sample's script reports the screen of its first frame, before it asks for 800 x 600 (and stores that): the
    // stored preference has changed by now, so the check names the one mode the dialog listed, the desktop's.
    EXPECT_NE(Printed().find("Keeper found the screen at 1024 x 768, fullscreen False"), std::string::npos)
        << Printed();
    const Window shown = m_Display.WaitForShownWindow("Courtyard", 60);
    ASSERT_NE(shown, 0u) << Printed();
    ASSERT_TRUE(m_Display.RequestClose(shown));
    EXPECT_EQ(run.Wait(60), 0) << Printed();
    EXPECT_NE(Printed().find("The player ended with exit code 0.\n"), std::string::npos) << Printed();
}
TEST_F(PlayerScreenSelectorTest, TheBannerIsDrawnTheRightWayUpAtTheTop)
{
    std::ofstream(m_Folder / "orbel-player_Data" / "ScreenSelector.bmp", std::ios::binary) << RedOverBlueBitmap();
    ChildProcess run;
    ASSERT_TRUE(run.Start(OnDisplay("-show-screen-selector")));
    const Window window = WaitForDrawnSelector();
    ASSERT_NE(window, 0u) << Printed();
    // The banner control (9, 9, 291 x 100) shows the image at its height, centred: red above, blue below.
    const PixelBox banner = InPixels(9, 9, 291, 100);
    const int middle = banner.x + banner.width / 2;
    const std::vector<unsigned long> top = m_Display.Grab(window, middle, banner.y + 5, 1, 1);
    const std::vector<unsigned long> bottom = m_Display.Grab(window, middle, banner.y + banner.height - 5, 1, 1);
    ASSERT_EQ(top.size(), 1u);
    ASSERT_EQ(bottom.size(), 1u);
    EXPECT_EQ(top[0], 0xFF0000ul);
    EXPECT_EQ(bottom[0], 0x0000FFul);
    ASSERT_TRUE(m_Display.PressKey(window, XK_Escape));
    EXPECT_EQ(run.Wait(60), 0) << Printed();
}

// The dialog draws through the OpenGL core device only: on the legacy OpenGL one it answers Play unseen, as without
// a display, and the game starts.
TEST_F(PlayerScreenSelectorTest, OnAnotherDeviceTheSelectorAnswersPlayUnseen)
{
    ChildProcess run;
    ASSERT_TRUE(run.Start(OnDisplay("-show-screen-selector -force-opengl")));
    for (int waited = 0; waited < 600 && Printed().find(kRestsInWindow) == std::string::npos; ++waited) {
        ASSERT_TRUE(m_Display.WaitUntilGone(kSelectorTitle, 0)) << Printed();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(Printed().find(kRestsInWindow), std::string::npos) << Printed();
    const Window game = m_Display.WaitForShownWindow("Courtyard", 60);
    ASSERT_NE(game, 0u) << Printed();
    ASSERT_TRUE(m_Display.RequestClose(game));
    EXPECT_EQ(run.Wait(60), 0) << Printed();
}

// The input page's first row is the sample's "Horizontal" axis with its keys (right and left, d and a). Where the
// window shows it, in pixels: the tab control at 7,115 in dialog units, its tabs 2 pixels in, each 6 pixels a
// character plus 16 wide and 20 high; the 424 x 128 page centred in the page area (x + 4, y + 20 + 6, width - 12,
// height - 36); the list at 7,7 in the page with a 16-pixel header line and 16-pixel rows, three columns
// (width - 20) / 3 wide.
struct InputPagePoints
{
    int tabX, tabY;
    int rowY;
    int primaryX, secondaryX;
};
InputPagePoints LocateInputPage()
{
    const PixelBox tabs = InPixels(7, 115, 295, 106);
    const PixelBox page = InPixels(0, 0, 283, 79);
    const PixelBox list = InPixels(7, 7, 269, 58);
    const int pageX = tabs.x + 4 + (tabs.width - 12 - page.width) / 2;
    const int pageY = tabs.y + 26 + (tabs.height - 36 - page.height) / 2;
    const int column = (list.width - 20) / 3;
    const int graphicsTabWidth = 8 * 6 + 16;
    return {tabs.x + 2 + graphicsTabWidth + 20, tabs.y + 12, pageY + list.y + 16 + 8, pageX + list.x + column + 20,
            pageX + list.x + 2 * column + 20};
}

TEST_F(PlayerScreenSelectorTest, ADoubleClickedRowCapturesTheNextKeyEscapeIncludedAndTheGameUsesIt)
{
    ChildProcess run;
    ASSERT_TRUE(run.Start(OnDisplay("-show-screen-selector")));
    const Window selector = WaitForDrawnSelector();
    ASSERT_NE(selector, 0u) << Printed();
    const InputPagePoints points = LocateInputPage();
    ASSERT_TRUE(m_Display.Click(selector, points.tabX, points.tabY));

    // Primary: the prompt opens drawn, a key binds and closes it.
    ASSERT_TRUE(m_Display.Click(selector, points.primaryX, points.rowY, 2));
    ASSERT_TRUE(WaitForPrompt(selector, true)) << Printed();
    const PixelBox box = PromptBox();
    EXPECT_GT(CountGlyphPixels(m_Display.Grab(selector, box.x, box.y, box.width, box.height)), 100)
        << "the prompt's two lines are not drawn";
    ASSERT_TRUE(m_Display.PressKey(selector, XK_j));
    EXPECT_TRUE(WaitForPrompt(selector, false));

    // Secondary: Escape is a key like any other for a key row.
    ASSERT_TRUE(m_Display.Click(selector, points.secondaryX, points.rowY, 2));
    ASSERT_TRUE(WaitForPrompt(selector, true)) << Printed();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(m_Display.PressKey(selector, XK_Escape));
    EXPECT_TRUE(WaitForPrompt(selector, false));

    // The joystick row of "Horizontal" is the ninth: the arrows take the selection there and the list scrolls to
    // show it in its last of four rows. Escape ends its capture with nothing changed.
    ASSERT_TRUE(m_Display.Click(selector, points.primaryX, points.rowY));
    for (int row = 0; row < 8; ++row)
        ASSERT_TRUE(m_Display.PressKey(selector, XK_Down));
    ASSERT_TRUE(m_Display.Click(selector, points.primaryX, points.rowY + 3 * 16, 2));
    ASSERT_TRUE(WaitForPrompt(selector, true)) << Printed();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(m_Display.PressKey(selector, XK_Escape));
    EXPECT_TRUE(WaitForPrompt(selector, false));
    EXPECT_EQ(StoredText("__Input Joystick Number Horizontal"), "(none)");
    EXPECT_EQ(StoredText("__Input Joystick Axis Horizontal"), "(none)");
    // Nor was it a key row's capture, which would have bound Escape.
    for (const char* axis : {"Vertical", "Fire1", "Fire2", "Fire3", "Jump"})
        EXPECT_EQ(StoredText(std::string("__Input Key Pos") + axis), "(none)") << axis;

    EXPECT_EQ(StoredText("__Input Key PosHorizontal"), "j");
    EXPECT_EQ(StoredText("__Input Key Alt PosHorizontal"), "escape");
    // The other keys of the axis are written with them, unchanged.
    EXPECT_EQ(StoredText("__Input Key NegHorizontal"), "left");
    EXPECT_EQ(StoredText("__Input Key Alt NegHorizontal"), "a");

    // The selector is back and takes its own keys: Enter plays, and the game's axis follows the new key.
    ASSERT_TRUE(m_Display.PressKey(selector, XK_Return));
    for (int waited = 0; waited < 600 && Printed().find(kRestsInWindow) == std::string::npos; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_NE(Printed().find(kRestsInWindow), std::string::npos) << Printed();
    // The game's window once the script's first size change has passed (it may make the window anew).
    const Window game = m_Display.WaitForShownWindow("Courtyard", 60);
    ASSERT_NE(game, 0u) << Printed();
    constexpr char kFelt[] = "Keeper felt the stick at";
    ASSERT_EQ(Printed().find(kFelt), std::string::npos) << Printed();
    ASSERT_TRUE(m_Display.PressKey(game, XK_j, false));
    for (int waited = 0; waited < 300 && Printed().find(kFelt) == std::string::npos; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(Printed().find(kFelt), std::string::npos) << Printed();
    ASSERT_TRUE(m_Display.RequestClose(game));
    EXPECT_EQ(run.Wait(60), 0) << Printed();
}
} // namespace player_screen_selector_tests
