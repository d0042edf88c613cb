#include "Platform/Win32/WindowMessage.h"

bool IsPenOrTouchMessageDropped(const WindowMessage& message, const PlayerWindowState& playerWindow)
{
    if ((message.extraInfo & kPenOrTouchSignature) != kPenOrTouchSignature)
        return false;
    if (message.window == nullptr || message.window != playerWindow.window)
        return false;
    if ((playerWindow.style & kWindowStyleCaption) == 0)
        return true;
    int32_t x = static_cast<int16_t>(message.lParam & 0xFFFF);
    int32_t y = static_cast<int16_t>((message.lParam >> 16) & 0xFFFF);
    const ClientRect& client = playerWindow.clientRect;
    return x >= client.left && x < client.right && y >= client.top && y < client.bottom;
}
