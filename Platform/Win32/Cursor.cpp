#include "Platform/Win32/Cursor.h"

#include "Platform/Win32/Window.h"

#include <SDL.h>

#include <cstring>

struct BitmapRecord
{
    int width = 0;
    int height = 0;
    bool monochrome = false;
    std::vector<uint8_t> bits; // 32-bit colour bitmaps only: bottom-up rows of blue, green, red, alpha
};

struct CursorRecord
{
    int id = 0;
    int hotSpotX = 0;
    int hotSpotY = 0;
    SDL_Surface* surface = nullptr; // top-down RGBA32
    SDL_Cursor* sdlCursor = nullptr;
};

namespace {
constexpr int kLargestCursor = 256;

CursorRecord g_Arrow;
SDL_Cursor* g_SDLArrow = nullptr;
HCURSOR g_Current = nullptr;
int g_NextCursorID = 1;
int g_LiveCursors = 0;
bool g_LogCalls = true;
std::vector<std::string> g_Calls;

void Log(std::string text)
{
    if (g_LogCalls)
        g_Calls.push_back(std::move(text));
}

bool VideoRuns()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

// The DIB's rows run bottom-up in blue, green, red, alpha; the surface's top-down in red, green, blue, alpha.
SDL_Surface* SurfaceFromBitmap(const BitmapRecord& color)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, color.width, color.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface)
        return nullptr;
    const size_t rowBytes = static_cast<size_t>(color.width) * 4;
    for (int row = 0; row < color.height; ++row) {
        const uint8_t* source = color.bits.data() + static_cast<size_t>(color.height - 1 - row) * rowBytes;
        uint8_t* target = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(row) * surface->pitch;
        for (size_t x = 0; x < rowBytes; x += 4) {
            target[x] = source[x + 2];
            target[x + 1] = source[x + 1];
            target[x + 2] = source[x];
            target[x + 3] = source[x + 3];
        }
    }
    return surface;
}

SDL_Cursor* SystemArrow()
{
    if (!g_SDLArrow && VideoRuns())
        g_SDLArrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    return g_SDLArrow;
}

std::string NameOf(HCURSOR cursor)
{
    return cursor ? std::to_string(cursor->id) : std::string("null");
}

[[gnu::noinline]] void LogSetCursor(HCURSOR cursor)
{
    Log("SetCursor " + NameOf(cursor));
}

// Null hides the cursor; the arrow is SDL2's system arrow.
[[gnu::noinline]] void ShowOverWindow(HCURSOR cursor)
{
    if (!cursor) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    SDL_Cursor* shown = cursor == &g_Arrow ? SystemArrow() : cursor->sdlCursor;
    if (shown)
        SDL_SetCursor(shown);
    SDL_ShowCursor(IsCursorCounterShowing() ? SDL_ENABLE : SDL_DISABLE);
}
} // namespace

HBITMAP CreateDIBSection(const BITMAPV5HEADER& header, uint32_t usage, void** bits)
{
    if (bits)
        *bits = nullptr;
    const bool supported = header.bV5Size == kBitmapV5HeaderSize && usage == DIB_RGB_COLORS && header.bV5Planes == 1 &&
                           header.bV5BitCount == 32 && header.bV5Width > 0 && header.bV5Width <= kLargestCursor &&
                           header.bV5Height > 0 && header.bV5Height <= kLargestCursor;
    if (!supported || !bits)
        return nullptr;
    auto* bitmap = new BitmapRecord;
    bitmap->width = header.bV5Width;
    bitmap->height = header.bV5Height;
    bitmap->bits.assign(static_cast<size_t>(header.bV5Width) * static_cast<size_t>(header.bV5Height) * 4, 0);
    *bits = bitmap->bits.data();
    return bitmap;
}

HBITMAP CreateBitmap(int width, int height, uint32_t planes, uint32_t bitsPerPixel, const void* bits)
{
    if (width <= 0 || height <= 0 || width > kLargestCursor || height > kLargestCursor || planes != 1 ||
        bitsPerPixel != 1 || bits)
        return nullptr;
    auto* bitmap = new BitmapRecord;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->monochrome = true;
    return bitmap;
}

bool DeleteObject(HBITMAP bitmap)
{
    if (!bitmap)
        return false;
    delete bitmap;
    return true;
}

HCURSOR CreateIconIndirect(const ICONINFO& info)
{
    const BitmapRecord* color = info.hbmColor;
    const BitmapRecord* mask = info.hbmMask;
    if (info.fIcon || !color || !mask || color->monochrome || !mask->monochrome || mask->width != color->width ||
        mask->height != color->height)
        return nullptr;
    SDL_Surface* surface = SurfaceFromBitmap(*color);
    if (!surface)
        return nullptr;
    auto* cursor = new CursorRecord;
    cursor->id = g_NextCursorID++;
    cursor->hotSpotX = static_cast<int>(info.xHotspot);
    cursor->hotSpotY = static_cast<int>(info.yHotspot);
    cursor->surface = surface;
    if (VideoRuns())
        cursor->sdlCursor = SDL_CreateColorCursor(surface, cursor->hotSpotX, cursor->hotSpotY);
    ++g_LiveCursors;
    Log("CreateIconIndirect " + std::to_string(color->width) + "x" + std::to_string(color->height) + " at " +
        std::to_string(cursor->hotSpotX) + "," + std::to_string(cursor->hotSpotY));
    return cursor;
}

bool DestroyCursor(HCURSOR cursor)
{
    // Refused calls are logged too: a test can see that nobody tried to destroy the arrow.
    Log("DestroyCursor " + NameOf(cursor));
    if (!cursor || cursor == &g_Arrow)
        return false;
    if (g_Current == cursor) {
        g_Current = nullptr;
        if (VideoRuns())
            SDL_SetCursor(SystemArrow());
    }
    if (cursor->sdlCursor)
        SDL_FreeCursor(cursor->sdlCursor);
    SDL_FreeSurface(cursor->surface);
    delete cursor;
    --g_LiveCursors;
    return true;
}

HCURSOR LoadCursorA(void* module, uintptr_t name)
{
    return !module && name == IDC_ARROW ? &g_Arrow : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    // Called every frame: the log text and the SDL2 calls sit out of line, so that a call without a display is a
    // store and one check of each.
    HCURSOR previous = g_Current;
    g_Current = cursor;
    if (g_LogCalls)
        LogSetCursor(cursor);
    if (VideoRuns())
        ShowOverWindow(cursor);
    return previous;
}

HCURSOR GetCursor()
{
    return g_Current;
}

CursorDescription DescribeCursor(HCURSOR cursor)
{
    CursorDescription description;
    if (!cursor)
        return description;
    description.id = cursor->id;
    if (cursor->surface) {
        description.width = cursor->surface->w;
        description.height = cursor->surface->h;
    }
    description.hotSpotX = cursor->hotSpotX;
    description.hotSpotY = cursor->hotSpotY;
    return description;
}

const SDL_Surface* GetCursorSurface(HCURSOR cursor)
{
    return cursor ? cursor->surface : nullptr;
}

int CountLiveCursors()
{
    return g_LiveCursors;
}

std::vector<std::string> TakeCursorCalls()
{
    std::vector<std::string> calls;
    calls.swap(g_Calls);
    return calls;
}

void ResetCursorIDs()
{
    if (g_LiveCursors == 0)
        g_NextCursorID = 1;
}

void SetCursorCallLogging(bool enabled)
{
    g_LogCalls = enabled;
}
