#include "Runtime/Player/Program/DialogPainting.h"

#include "Platform/Win32/BitmapFile.h"
#include "Platform/Win32/DialogWindow.h"
#include "Platform/Win32/Window.h"
#include "Runtime/Camera/CameraConstants.h"
#include "Runtime/Foundation/Utilities/UnicodeConversion.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/IMGUI/GUIClipDevice.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/EngineServices.h"
#include "Runtime/Player/PlayerMain.h"
#include "Runtime/Renderers/GUI/GUITexture.h"
#include "Runtime/Text/CachedText.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <map>
#include <optional>

namespace {
constexpr int kLabelFontSize = 10;
// Not saved with a scene, not shown, not unloaded (as the GUI's own textures).
constexpr int kDialogTextureHideFlags = 61;

// The main window as it was before the dialog showed in it.
struct SavedWindow
{
    WindowHandle window = nullptr;
    WideString title;
    WindowRect rect;
    bool visible = false;
};

SavedWindow g_Saved;
int g_Width = 0;
int g_Height = 0;
std::optional<DeviceMatrixScope> g_Matrices;
// The textures made for the dialog's images, by image; they go when the window is put back.
std::map<const BitmapImage*, int> g_ImageTextures;

PackedColor32 Bytes(uint32_t colour)
{
    return PackedColor32(uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 255);
}

// The size change makes the window's drawable anew: the device's context follows it there.
void PlaceWindow(WindowHandle window, int x, int y, int width, int height, uint32_t flags)
{
    SetWindowPos(window, nullptr, x, y, width, height, flags | SWP_NOZORDER);
    PlayerGraphicsDevice* device = GetExistingPlayerGraphicsDevice();
    device->AcquireThreadOwnership();
    device->RebindScreenContext();
    device->ReleaseThreadOwnership();
}

void ResizeClient(WindowHandle window, int width, int height)
{
    WindowRect frame;
    frame.right = width;
    frame.bottom = height;
    AdjustWindowRectEx(frame, GetWindowStyle(window), false, 0);
    PlaceWindow(window, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE);
}

WindowHandle OpenDialogWindow(const char* title, int width, int height)
{
    PlayerGraphicsDevice* device = GetExistingPlayerGraphicsDevice();
    const WindowHandle window = GetPlayerShellState().mainWindow;
    if (!device || !window || device->GetRendererKind() != kGfxRendererOpenGLCore || width <= 0 || height <= 0)
        return nullptr;
    char16_t previous[256] = {};
    GetWindowTextW(window, previous, 256);
    g_Saved.window = window;
    g_Saved.title = previous;
    GetWindowRect(window, g_Saved.rect);
    g_Saved.visible = IsWindowVisible(window);
    WideString wide;
    ConvertUTF8ToWide(title, wide);
    SetWindowTextW(window, wide.c_str());
    // The screen keeps its size (and its preferences): the frames set their own viewport.
    GetPlayerShellState().showingDialog = true;
    ResizeClient(window, width, height);
    ShowWindow(window, SW_SHOW);
    g_Width = width;
    g_Height = height;
    return window;
}

void BeginDialogFrame()
{
    GetExistingPlayerGraphicsDevice()->BeginFrame();
    GfxDevice& device = *GetGfxDevice();
    device.SetViewport(RectInt{0, 0, g_Width, g_Height});
    g_Matrices.emplace(device);
    // Rows from the top, as the GUI's own repaint lays them out.
    LoadPixelMatrix(device, Rectf{0.0f, float(g_Height), float(g_Width), -float(g_Height)});
}

void FillDialogBox(int x, int y, int width, int height, uint32_t colour)
{
    const Rectf box{float(x), float(y), float(width), float(height)};
    SetGUIClipTextureMatrix(box);
    DrawGUITexture(box, GetWhiteTexture(), Bytes(colour), GetGUIClipMaterial());
}

void DrawDialogText(int x, int y, int width, int height, const char* text, uint32_t colour)
{
    WideString wide;
    ConvertUTF8ToWide(text, wide);
    wide.erase(std::remove(wide.begin(), wide.end(), u'\r'), wide.end());
    Font* font = GetBuiltinFont();
    CachedTextRequest request;
    request.text = reinterpret_cast<const uint16_t*>(wide.c_str());
    request.length = static_cast<int>(wide.size());
    request.font = font;
    request.anchor = 3; // middle left
    request.pixelCorrect = true;
    request.color = Bytes(colour);
    request.fontSize = kLabelFontSize;
    CachedText* cached = font ? GetCachedText(request) : nullptr;
    if (!cached)
        return;
    const Rectf box{float(x), float(y), float(width), float(height)};
    SetGUIClipTextureMatrix(box);
    GetGUIStyleRenderer().DrawText(box, *cached, font);
}

Texture2D* MakeImageTexture(const BitmapImage& image)
{
    auto* texture =
        static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!texture)
        return nullptr;
    TextureImageView view;
    if (!texture->InitTexture(image.width, image.height, kTexFormatRGBA32, 0) ||
        !texture->GetWritableImage(0, 0, view)) {
        DeleteObject(texture);
        return nullptr;
    }
    texture->SetHideFlags(kDialogTextureHideFlags);
    // Texture rows count from the bottom.
    for (int row = 0; row < view.height; ++row) {
        uint8_t* out = view.data + size_t(view.height - 1 - row) * view.rowBytes;
        for (int column = 0; column < view.width; ++column) {
            const uint32_t pixel = image.pixels[size_t(row) * size_t(image.width) + size_t(column)];
            const PackedColor32 bytes = Bytes(pixel);
            out[4 * column] = bytes.r;
            out[4 * column + 1] = bytes.g;
            out[4 * column + 2] = bytes.b;
            out[4 * column + 3] = 255;
        }
    }
    texture->SetFilterMode(kTexFilterNearest);
    texture->SetWrapMode(kTexWrapClamp);
    texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

void DrawDialogImage(int x, int y, int width, int height, const BitmapImage& image)
{
    if (image.width <= 0 || image.height <= 0)
        return;
    Texture2D* texture = nullptr;
    auto found = g_ImageTextures.find(&image);
    if (found != g_ImageTextures.end())
        texture = dynamic_cast<Texture2D*>(FindObjectInInstanceIDMap(found->second));
    if (!texture) {
        texture = MakeImageTexture(image);
        if (!texture)
            return;
        g_ImageTextures[&image] = texture->GetInstanceID();
    }
    const int shownWidth = std::min(width, image.width);
    const int shownHeight = std::min(height, image.height);
    const float u = float(shownWidth) / float(image.width);
    const float v = float(shownHeight) / float(image.height);
    const Rectf box{float(x), float(y), float(shownWidth), float(shownHeight)};
    SetGUIClipTextureMatrix(box);
    DrawGUITexture(box, texture, Rectf(0.0f, 1.0f - v, u, v), 0, 0, 0, 0, PackedColor32(255, 255, 255, 255),
                   GetGUIClipMaterial());
}

void PresentDialogFrame()
{
    g_Matrices.reset();
    PlayerGraphicsDevice* device = GetExistingPlayerGraphicsDevice();
    device->EndFrame();
    device->PresentFrame();
}

void CloseDialogWindow()
{
    for (const auto& [image, instanceID] : g_ImageTextures)
        if (Object* texture = FindObjectInInstanceIDMap(instanceID))
            DeleteObject(texture);
    g_ImageTextures.clear();
    const SavedWindow saved = g_Saved;
    g_Saved = SavedWindow();
    if (!saved.window || !IsWindow(saved.window))
        return;
    SetWindowTextW(saved.window, saved.title.c_str());
    PlaceWindow(saved.window, saved.rect.left, saved.rect.top, saved.rect.right - saved.rect.left,
                saved.rect.bottom - saved.rect.top, 0);
    if (!saved.visible)
        ShowWindow(saved.window, SW_HIDE);
    GetPlayerShellState().showingDialog = false;
}
} // namespace

void InstallDialogPainter()
{
    DialogPainter painter;
    painter.open = &OpenDialogWindow;
    painter.beginFrame = &BeginDialogFrame;
    painter.fill = &FillDialogBox;
    painter.text = &DrawDialogText;
    painter.image = &DrawDialogImage;
    painter.present = &PresentDialogFrame;
    painter.close = &CloseDialogWindow;
    SetDialogPainter(painter);
}
