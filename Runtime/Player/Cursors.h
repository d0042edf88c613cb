#pragma once

#include "Platform/Win32/Cursor.h"
#include "Runtime/Foundation/Math/Vector2f.h"

#include <cstdint>

class Object;

// The mouse cursor of the player window. A hardware cursor is a system cursor made from the texture's pixels at
// the system cursor size; a software cursor hides the system one and draws the texture at the mouse each frame.
// Cursors made from textures are cached by the texture's device ID. Main thread only.

struct CursorInfo
{
    HCURSOR handle = nullptr; // null for a software cursor
    int32_t texture = 0;      // instance ID of a software cursor's texture, 0 for a hardware cursor
    float hotSpotX = 0.0f;    // pixels from the image's top-left corner; scaled to the cursor size for hardware
    float hotSpotY = 0.0f;
};

enum CursorMode
{
    kCursorModeAuto = 0, // hardware
    kCursorModeForceSoftware = 1,
};

// What the cursor needs of textures and drawing, which sit above the shell; installed by the program. Without
// hooks a texture has no device ID and cannot be drawn, so only the default cursors work.
struct CursorTextureHooks
{
    // The device texture ID of a texture object, 0 for anything else.
    int32_t (*getTextureID)(int instanceID) = nullptr;
    // The stored size of a texture; false for anything else.
    bool (*getStoredSize)(int instanceID, int& width, int& height) = nullptr;
    // The texture's image scaled into width x height RGBA32 pixels in the image's row order; left zero (an empty
    // image) when the texture has no pixel data.
    void (*readScaledPixels)(int instanceID, int width, int height, uint8_t* rgba) = nullptr;
    // Draws the whole texture over the screen rectangle (pixels, y up; a negative height runs downward) in the
    // GUI colour (128, 128, 128, 128) with the default GUI material, under a screen-pixel projection.
    void (*drawScreenTexture)(int instanceID, float x, float y, float width, float height) = nullptr;
};
void SetCursorTextureHooks(const CursorTextureHooks& hooks);

// With a texture (instance ID) the default becomes its hardware cursor, else the system arrow; the current cursor
// becomes the default either way.
void SetDefaultCursor(int textureInstanceID, float hotSpotX, float hotSpotY);
// Texture 0 returns to the default; mode 1 a software cursor, any other a hardware one.
void SetCursor(int textureInstanceID, float hotSpotX, float hotSpotY, int mode);
// Hands the current cursor to the system while the cursor may be hidden over the window.
void ApplyCursor();
// The window procedure's share of WM_SETCURSOR and WM_MOUSEMOVE; true when the message is answered.
bool OnCursorMessage(uint32_t message);
Object* GetCurrentCursorTexture();
Vector2f GetCurrentCursorHotSpot();
// After rendering: a software cursor's texture at the mouse less the hot spot, while the cursor shows.
void DrawSoftwareCursor();
// Final clean-up: every cursor made from pixels, never the system arrow.
void DestroyCursors();

// The cache size (tests, benchmarks).
size_t GetCursorCacheSize();

constexpr uint32_t WM_SETCURSOR = 0x0020;
