#pragma once

#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"

class CachedText;
class Font;
class Material;
class MonoBehaviour;

// Where styles send what they draw. The default one resolves textures and draws on the current device; the
// recording device's tests and benchmarks put their own in place.
class GUIStyleRenderer
{
public:
    virtual ~GUIStyleRenderer() = default;
    // The live texture's size; false when the ID names none (0, destroyed or not a texture).
    virtual bool GetTextureSize(int textureID, Vector2f& size);
    // The texture (0: the built-in white one) over the rectangle through the clip material.
    virtual void DrawTexture(const Rectf& rect, int textureID, int left, int right, int top, int bottom,
                             PackedColor32 color);
    virtual void DrawText(const Rectf& textRect, CachedText& text, Font* font);
    virtual void SetClipRect(const Rectf& rect);
};
GUIStyleRenderer& GetGUIStyleRenderer();
// Null puts the default renderer back.
void SetGUIStyleRenderer(GUIStyleRenderer* renderer);

// Places image and text inside the content rectangle; both outputs start as zero.
void CalcContentRects(const Rectf& contentRect, Vector2f imageSize, Vector2f textSize, Rectf& imageRect,
                      Rectf& textRect, Vector2f& contentSize, int imagePosition, int alignment,
                      const Vector2f& contentOffset);

// The rectangle less the offset's sides.
Rectf RemoveRectOffset(const Rectf& rect, const RectOffset& offset);
// Content and clip offsets that place anything (non-finite ones draw no content, cursor or selection).
bool HasFiniteOffsets(const GUIStyle& style);
PackedColor32 GUIColorToBytes(const ColorRGBAf& color);
ColorRGBAf MultiplyColors(const ColorRGBAf& a, const ColorRGBAf& b);

// The GUI's materials, each made on first use (hide flags 61) after the clip texture; null without the shader.
Material* GetGUIBlitMaterial();
Material* GetGUIClipMaterial();
Material* GetGUITextMaterial();
// Destroys them; the next use makes them again (a later start looks their shaders up anew).
void ReleaseGUIMaterials();
// The built-in "Arial.ttf", loaded on first need ("Couldn't load default font or font material!" without it).
Font* GetBuiltinFont();
void SetDefaultFont(Font* font);
Font* GetDefaultFont();
// Index 0: the game skin "GameSkin/GameSkin.guiskin" (none when missing); any other index none.
MonoBehaviour* GetBuiltinSkin(int index);
