#include "Platform/Win32/Clipboard.h"
#include "Platform/Win32/WindowMessage.h"

#include <gtest/gtest.h>

#include <string>

namespace {
TEST(Clipboard, TextComesBackAsItWasGiven)
{
    const std::string texts[] = {"plain", "a\xf0\x9f\x98\x80 \xc3\xa9t\xc3\xa9", ""};
    for (const std::string& text : texts) {
        SetClipboardText(text);
        EXPECT_EQ(std::string(GetClipboardText().c_str()), text);
    }
    SetClipboardText("bad \xff byte");
    EXPECT_EQ(std::string(GetClipboardText().c_str()), "bad \xef\xbf\xbd byte");
}

intptr_t PointParameter(int16_t x, int16_t y)
{
    return static_cast<intptr_t>(static_cast<uint16_t>(x) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}

TEST(PenAndTouchFilter, DropsSynthesisedClicksOnlyWhereThePlayerTakesTouchesItself)
{
    Win32Window* player = reinterpret_cast<Win32Window*>(0x1000);
    Win32Window* other = reinterpret_cast<Win32Window*>(0x2000);
    PlayerWindowState captioned{player, kWindowStyleCaption, ClientRect{0, 0, 640, 480}};
    PlayerWindowState borderless{player, 0, ClientRect{0, 0, 640, 480}};
    struct Case
    {
        const char* what;
        Win32Window* window;
        const PlayerWindowState* state;
        int16_t x, y;
        uintptr_t extraInfo;
        bool dropped;
    };
    const Case cases[] = {
        {"touch in the client area", player, &captioned, 10, 10, kPenOrTouchSignature, true},
        {"touch over the title bar", player, &captioned, 10, -10, kPenOrTouchSignature, false},
        {"touch right of the client area", player, &captioned, 640, 10, kPenOrTouchSignature | 0x80, false},
        {"touch on a window without caption", player, &borderless, 10, -10, kPenOrTouchSignature | 0x7F, true},
        {"touch on another window", other, &captioned, 10, 10, kPenOrTouchSignature, false},
        {"mouse in the client area", player, &captioned, 10, 10, 0, false},
        {"partial signature", player, &captioned, 10, 10, 0xFF510000, false},
    };
    for (const Case& c : cases) {
        WindowMessage message;
        message.window = c.window;
        message.message = kMessageLeftButtonDown;
        message.lParam = PointParameter(c.x, c.y);
        message.extraInfo = c.extraInfo;
        EXPECT_EQ(IsPenOrTouchMessageDropped(message, *c.state), c.dropped) << c.what;
    }
}
} // namespace
