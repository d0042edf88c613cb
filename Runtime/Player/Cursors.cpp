#include "Runtime/Player/Cursors.h"

#include "Platform/Input/InputMessages.h"
#include "Platform/Win32/Display.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Settings/InputManager.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {
constexpr float kHotSpotTolerance = 0.000001f;
constexpr uint32_t kRedMask = 0x00FF0000;
constexpr uint32_t kGreenMask = 0x0000FF00;
constexpr uint32_t kBlueMask = 0x000000FF;
constexpr uint32_t kAlphaMask = 0xFF000000;

// A cached cursor keeps the hot spot it was asked for beside the scaled one, so that asking again with the same
// hot spot finds it whatever the texture's size.
struct CachedCursor
{
    CursorInfo cursor;
    float requestedX = 0.0f;
    float requestedY = 0.0f;
};

struct CursorState
{
    CursorInfo defaultCursor;
    CursorInfo current;
    bool defaultIsSystem = false;
    std::map<int32_t, CachedCursor> cache; // by the texture's device ID
};

// The request that last made a cached cursor current, kept while nothing else has changed the current cursor. A
// game sets its cursor every frame: the same request again compares its arguments here before any call, and only
// has to see its texture still resolve to the same device ID before the cursor goes to the system. Kept only for
// entries whose kind then needs no further check (see RepeatsWithoutCheck).
struct RepeatedRequest
{
    int instanceID = 0; // 0: nothing to repeat
    int mode = 0;
    float hotSpotX = 0.0f;
    float hotSpotY = 0.0f;
    int32_t textureID = 0;
    HCURSOR handle = nullptr;
};

std::unique_ptr<CursorState> g_CursorState;
CursorTextureHooks g_CursorTextureHooks;
RepeatedRequest g_Repeat;

// Until the player settings name a default, the system arrow is the default: a cursor applied before then shows.
[[gnu::noinline]] CursorState& CreateState()
{
    g_CursorState = std::make_unique<CursorState>();
    g_CursorState->defaultCursor.handle = LoadCursorA(nullptr, IDC_ARROW);
    g_CursorState->defaultIsSystem = true;
    g_CursorState->current = g_CursorState->defaultCursor;
    return *g_CursorState;
}

// Made by the first cursor call.
inline CursorState& State()
{
    return g_CursorState ? *g_CursorState : CreateState();
}

bool CursorMayHide()
{
    const ScreenManagerWin* screen = GetScreenManager();
    return screen && screen->GetAllowCursorHide();
}

void ApplyHandle(HCURSOR handle)
{
    if (CursorMayHide())
        ::SetCursor(handle);
}

void ApplyCursorOf(const CursorState& state)
{
    ApplyHandle(state.current.handle);
}

// The image's first row becomes the bitmap's first (bottom) row; red and blue trade places in every pixel.
HCURSOR MakeCursorFromPixels(const uint8_t* pixels, int width, int height, float hotSpotX, float hotSpotY)
{
    BITMAPV5HEADER header = {};
    header.bV5Size = kBitmapV5HeaderSize;
    header.bV5Width = width;
    header.bV5Height = height;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = kRedMask;
    header.bV5GreenMask = kGreenMask;
    header.bV5BlueMask = kBlueMask;
    header.bV5AlphaMask = kAlphaMask;
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(header, DIB_RGB_COLORS, &bits);
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    HCURSOR cursor = nullptr;
    if (color && mask) {
        auto* target = static_cast<uint8_t*>(bits);
        const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
        for (size_t i = 0; i < bytes; i += 4) {
            target[i] = pixels[i + 2];
            target[i + 1] = pixels[i + 1];
            target[i + 2] = pixels[i];
            target[i + 3] = pixels[i + 3];
        }
        ICONINFO info = {false, static_cast<uint32_t>(hotSpotX), static_cast<uint32_t>(hotSpotY), mask, color};
        cursor = CreateIconIndirect(info);
    }
    DeleteObject(mask);
    DeleteObject(color);
    return cursor;
}

// A hot spot is a pixel of its image: values outside it (from scripts and stored settings) come to the nearest
// edge pixel, not a number to 0, so that the system takes the cursor and its truncation to an integer is defined.
float ClampHotSpot(float value, int size)
{
    const float last = static_cast<float>(std::max(size - 1, 0));
    return value > 0.0f ? std::min(value, last) : 0.0f;
}

CursorInfo MakeCursor(int texture, float hotSpotX, float hotSpotY, int mode)
{
    int storedWidth = 0, storedHeight = 0;
    if (g_CursorTextureHooks.getStoredSize)
        g_CursorTextureHooks.getStoredSize(texture, storedWidth, storedHeight);
    if (mode == kCursorModeForceSoftware)
        return CursorInfo{nullptr, texture, ClampHotSpot(hotSpotX, storedWidth), ClampHotSpot(hotSpotY, storedHeight)};
    const int width = GetSystemMetrics(SM_CXCURSOR);
    const int height = GetSystemMetrics(SM_CYCURSOR);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    if (g_CursorTextureHooks.readScaledPixels)
        g_CursorTextureHooks.readScaledPixels(texture, width, height, pixels.data());
    // A texture without a size keeps its hot spot at the corner rather than dividing by zero.
    const float scaledX =
        storedWidth > 0 ? static_cast<float>(width) / static_cast<float>(storedWidth) * hotSpotX : 0.0f;
    const float scaledY =
        storedHeight > 0 ? static_cast<float>(height) / static_cast<float>(storedHeight) * hotSpotY : 0.0f;
    const float x = ClampHotSpot(scaledX, width);
    const float y = ClampHotSpot(scaledY, height);
    return CursorInfo{MakeCursorFromPixels(pixels.data(), width, height, x, y), 0, x, y};
}

bool SuitsMode(const CursorInfo& entry, int mode)
{
    if (mode == kCursorModeAuto)
        return entry.handle != nullptr;
    if (mode == kCursorModeForceSoftware)
        return ResolveNullable(entry.texture) != nullptr;
    return true;
}

bool SameHotSpot(const CachedCursor& entry, float hotSpotX, float hotSpotY)
{
    return std::fabs(entry.requestedX - hotSpotX) <= kHotSpotTolerance &&
           std::fabs(entry.requestedY - hotSpotY) <= kHotSpotTolerance;
}

// Whether the entry, made current by a request of this texture and mode, suits the same request again without
// SuitsMode: its handle cannot change while it is current, and a software cursor of the requested texture is alive
// whenever that texture resolves to a device ID. A hardware entry without a handle is made again at every request.
bool RepeatsWithoutCheck(const CursorInfo& entry, int textureInstanceID, int mode)
{
    if (mode == kCursorModeAuto)
        return entry.handle != nullptr;
    if (mode == kCursorModeForceSoftware)
        return entry.texture == textureInstanceID;
    return true;
}

// Everything but a repeated request: the texture's device ID is resolved, the cache consulted and refilled.
[[gnu::noinline]] void SetCursorOfTexture(int textureInstanceID, int32_t textureID, float hotSpotX, float hotSpotY,
                                          int mode)
{
    CursorState& state = State();
    g_Repeat = RepeatedRequest();
    if (textureID == 0) {
        state.current = state.defaultCursor;
        ApplyCursorOf(state);
        return;
    }
    auto found = state.cache.find(textureID);
    if (found != state.cache.end() &&
        !(SuitsMode(found->second.cursor, mode) && SameHotSpot(found->second, hotSpotX, hotSpotY))) {
        if (found->second.cursor.handle)
            DestroyCursor(found->second.cursor.handle);
        state.cache.erase(found);
        found = state.cache.end();
    }
    if (found == state.cache.end()) {
        const CachedCursor made{MakeCursor(textureInstanceID, hotSpotX, hotSpotY, mode), hotSpotX, hotSpotY};
        found = state.cache.emplace(textureID, made).first;
    }
    state.current = found->second.cursor;
    if (RepeatsWithoutCheck(state.current, textureInstanceID, mode))
        g_Repeat = RepeatedRequest{textureInstanceID, mode, hotSpotX, hotSpotY, textureID, state.current.handle};
    ApplyCursorOf(state);
}

[[gnu::noinline]] void SetCursorResolving(int textureInstanceID, float hotSpotX, float hotSpotY, int mode)
{
    const int32_t textureID = textureInstanceID != 0 && g_CursorTextureHooks.getTextureID
                                  ? g_CursorTextureHooks.getTextureID(textureInstanceID)
                                  : 0;
    SetCursorOfTexture(textureInstanceID, textureID, hotSpotX, hotSpotY, mode);
}
} // namespace

void SetCursorTextureHooks(const CursorTextureHooks& hooks)
{
    g_CursorTextureHooks = hooks;
    g_Repeat = RepeatedRequest();
}

void SetDefaultCursor(int textureInstanceID, float hotSpotX, float hotSpotY)
{
    CursorState& state = State();
    // The default made from a texture is no one else's: replacing it would otherwise lose its handle.
    if (!state.defaultIsSystem && state.defaultCursor.handle)
        DestroyCursor(state.defaultCursor.handle);
    if (textureInstanceID != 0) {
        state.defaultCursor = MakeCursor(textureInstanceID, hotSpotX, hotSpotY, kCursorModeAuto);
        state.defaultIsSystem = false;
    } else {
        state.defaultCursor = CursorInfo{LoadCursorA(nullptr, IDC_ARROW), 0, 0.0f, 0.0f};
        state.defaultIsSystem = true;
    }
    state.current = state.defaultCursor;
    g_Repeat = RepeatedRequest();
}

void SetCursor(int textureInstanceID, float hotSpotX, float hotSpotY, int mode)
{
    // A repeated request has an installed device-ID hook: changing the hooks forgets the request.
    if (textureInstanceID != 0 && textureInstanceID == g_Repeat.instanceID && mode == g_Repeat.mode &&
        hotSpotX == g_Repeat.hotSpotX && hotSpotY == g_Repeat.hotSpotY) {
        const int32_t textureID = g_CursorTextureHooks.getTextureID(textureInstanceID);
        if (textureID == g_Repeat.textureID) {
            ApplyHandle(g_Repeat.handle);
            return;
        }
        // The record still holds this request (resolving a texture sets no cursor): nothing of the arguments
        // has to outlive the lookup.
        const RepeatedRequest request = g_Repeat;
        SetCursorOfTexture(request.instanceID, textureID, request.hotSpotX, request.hotSpotY, request.mode);
        return;
    }
    SetCursorResolving(textureInstanceID, hotSpotX, hotSpotY, mode);
}

void ApplyCursor()
{
    ApplyCursorOf(State());
}

bool OnCursorMessage(uint32_t message)
{
    if (!CursorMayHide())
        return false;
    if (message == WM_SETCURSOR || message == WM_MOUSEMOVE)
        ApplyCursor();
    return message == WM_SETCURSOR;
}

Object* GetCurrentCursorTexture()
{
    return g_CursorState ? ResolveNullable(g_CursorState->current.texture) : nullptr;
}

Vector2f GetCurrentCursorHotSpot()
{
    return g_CursorState ? Vector2f(g_CursorState->current.hotSpotX, g_CursorState->current.hotSpotY) : Vector2f();
}

void DrawSoftwareCursor()
{
    const ScreenManagerWin* screen = GetScreenManager();
    const InputManager* input = GetInputManager();
    if (!GetCurrentCursorTexture() || !screen || !screen->GetShowCursor() || !input ||
        !g_CursorTextureHooks.drawScreenTexture || !g_CursorTextureHooks.getStoredSize)
        return;
    const CursorInfo& cursor = g_CursorState->current;
    int width = 0, height = 0;
    if (!g_CursorTextureHooks.getStoredSize(cursor.texture, width, height))
        return;
    // The mouse position has y up: the image hangs down from the hot spot's row.
    const Vector2f& mouse = input->GetMousePosition();
    const int x = static_cast<int>(mouse.x - cursor.hotSpotX);
    const int y = static_cast<int>(mouse.y + cursor.hotSpotY);
    g_CursorTextureHooks.drawScreenTexture(cursor.texture, static_cast<float>(x), static_cast<float>(y),
                                           static_cast<float>(width), -static_cast<float>(height));
}

void DestroyCursors()
{
    if (!g_CursorState)
        return;
    if (!g_CursorState->defaultIsSystem && g_CursorState->defaultCursor.handle)
        DestroyCursor(g_CursorState->defaultCursor.handle);
    for (auto& [textureID, entry] : g_CursorState->cache)
        if (entry.cursor.handle)
            DestroyCursor(entry.cursor.handle);
    g_CursorState.reset();
    g_Repeat = RepeatedRequest();
}

size_t GetCursorCacheSize()
{
    return g_CursorState ? g_CursorState->cache.size() : 0;
}
