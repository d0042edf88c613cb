#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Cursors made from pixels, the way the engine builds them: a 32-bit bottom-up colour bitmap (blue, green, red,
// alpha in memory) and a monochrome mask become a cursor with a hot spot. With SDL2 video a cursor is an SDL2
// colour cursor (rows and red/blue put back) and SetCursor selects it; without a display the cursors are
// records only. Every call is logged for tests.

struct BitmapRecord;
typedef BitmapRecord* HBITMAP;
struct CursorRecord;
typedef CursorRecord* HCURSOR;
struct SDL_Surface;

constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t DIB_RGB_COLORS = 0;

// The fields of the 124-byte colour-bitmap header the engine fills.
struct BITMAPV5HEADER
{
    uint32_t bV5Size;
    int32_t bV5Width;
    int32_t bV5Height; // positive: bottom-up rows
    uint16_t bV5Planes;
    uint16_t bV5BitCount;
    uint32_t bV5Compression;
    uint32_t bV5RedMask;
    uint32_t bV5GreenMask;
    uint32_t bV5BlueMask;
    uint32_t bV5AlphaMask;
};
constexpr uint32_t kBitmapV5HeaderSize = 124;

// A 32-bit colour bitmap and its bits; null (and no bits) for a header other than 32 bits, one layer, a bottom-up
// height and a width of 1 to 256.
HBITMAP CreateDIBSection(const BITMAPV5HEADER& header, uint32_t usage, void** bits);
// A monochrome bitmap of one layer of 1 bit, no initial bits.
HBITMAP CreateBitmap(int width, int height, uint32_t planes, uint32_t bitsPerPixel, const void* bits);
bool DeleteObject(HBITMAP bitmap);

struct ICONINFO
{
    bool fIcon;
    uint32_t xHotspot;
    uint32_t yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};
// A cursor from the colour bitmap's pixels (copied: the bitmaps may be deleted afterwards); null for an icon
// record, a missing bitmap or a mask of another size.
HCURSOR CreateIconIndirect(const ICONINFO& info);
bool DestroyCursor(HCURSOR cursor);

// IDC_ARROW with no module: the system arrow, one record for the process that DestroyCursor refuses.
constexpr uintptr_t IDC_ARROW = 32512;
HCURSOR LoadCursorA(void* module, uintptr_t name);

// Selects the cursor over the window (null hides it); the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// Tests: a cursor's size and hot spot, its pixels as a top-down RGBA32 surface (what SDL2 shows), the number of
// live cursors made from pixels, and the call log ("CreateIconIndirect 32x32 at 16,16", "SetCursor <id>",
// "SetCursor null", "DestroyCursor <id>" for every call, refused ones included; ids count from 1 in creation order,
// 0 is the arrow).
struct CursorDescription
{
    int id = -1;
    int width = 0;
    int height = 0;
    int hotSpotX = 0;
    int hotSpotY = 0;
};
CursorDescription DescribeCursor(HCURSOR cursor);
const SDL_Surface* GetCursorSurface(HCURSOR cursor);
int CountLiveCursors();
std::vector<std::string> TakeCursorCalls();
// Ids count from 1 again (tests; only while no cursor made from pixels lives).
void ResetCursorIDs();
// Off: nothing is logged (benchmarks).
void SetCursorCallLogging(bool enabled);
