#pragma once

// What the screen setup knows of one display, for the devices that open an output on it: whether it is attached to
// a monitor, whether it refused output, and the rectangle on the desktop its output covers (its window's place and
// its rendering size).
struct GfxDisplayOutputInfo
{
    bool attached = false;
    bool refused = false;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
// False when the screen setup has no display of that index. Installed by the screen setup; without it no
// additional display can be opened.
using GfxDisplayOutputQuery = bool (*)(int index, GfxDisplayOutputInfo& info);
void SetGfxDisplayOutputQuery(GfxDisplayOutputQuery query);
// False without a query or for a display it does not know.
bool QueryGfxDisplayOutput(int index, GfxDisplayOutputInfo& info);
