#pragma once

#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Renderers/GUI/GUIElement.h"
#include "Runtime/Renderers/GUI/GUITextureMesh.h"

class GfxDevice;
class Material;
class Shader;
class ShaderPropertySheet;
class Texture;

// Screen-space drawing of textures: the legacy GUI texture element and the immediate texture draw share one
// built-in shader ("Internal-GUITexture.shader"), one vertex format and one border scheme.

// A texture placed by its transform in viewport units plus a pixel inset, its borders keeping their pixel size
// (class ID 131). The GUI layer draws it.
class GUITexture : public GUIElement
{
public:
    static constexpr int kClassID = 131;

    GUITexture(int label, ObjectCreationMode mode);
    ~GUITexture() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void AwakeAfterLoad(int mode) override;

    void RenderGUIElement(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    void SetTexture(Texture* texture);
    Texture* GetTexture() const;
    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    // The sheet the element draws with (null before one was built).
    const ShaderPropertySheet* GetPropertySheet() const { return m_Sheet; }

    static void RegisterClass();
    static void CleanupClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    int m_LeftBorder = 0;
    int m_RightBorder = 0;
    int m_TopBorder = 0;
    int m_BottomBorder = 0;
    int m_TextureID = 0;
    ColorRGBAf m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    Rectf m_PixelInset = Rectf(0.0f, 0.0f, 0.0f, 0.0f);

private:
    void BuildPropertySheet();
    void DrawQuad(const Rectf& pixels);

    ShaderPropertySheet* m_Sheet = nullptr;
    int m_CachedWidth = 0;
    int m_CachedHeight = 0;
    int m_CachedMipShift = 0;
};

// Makes the shared GUI texture material (hide flags 61) on first need; null when the built-in shader is missing.
Material* EnsureGUITextureMaterial();
Shader* GetGUITextureShader();
// Puts a material in place of the shared one (tests draw with shaders of their own); null forgets it.
void SetGUITextureMaterial(Material* material);

// Sets "_MainTex" on the sheet; a texture the device holds padded is scaled to its used part, judged at the test
// size (w x h).
void SetMainTexWithPaddingScale(ShaderPropertySheet& sheet, Texture& texture, int testWidth, int testHeight);

// Sets the projection to pixels over the rectangle (y up) and an identity view and world; shifted by half a pixel
// on devices that sample at texel corners.
void LoadPixelMatrix(GfxDevice& device, const Rectf& pixels);
// The same over the whole current target.
void LoadScreenPixelMatrix(GfxDevice& device);

// Draws the texture's source rectangle over the screen rectangle (pixels, y downwards), sliced by the borders, in
// the colour (red, green, blue, alpha bytes), with the material (null: the shared GUI texture material). The caller
// sets the matrices. A null texture logs "DrawGUITexture: texture is null".
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int left, int right, int top,
                    int bottom, const PackedColor32& color, Material* material);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int left, int right, int top, int bottom,
                    const PackedColor32& color, Material* material);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const PackedColor32& color, Material* material);

void RegisterGUITextureClassCallbacks();
