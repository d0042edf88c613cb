#pragma once

#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/Sprites/Sprite.h"

// Draws one sprite tinted and mirrored (class ID 212, renderer type 4). Its vertices go into the device's dynamic
// geometry buffer every frame; runs of sprite renderers are written by fill jobs, many sprites per draw.
class CustomBindingHandler;

class SpriteRenderer : public Renderer
{
public:
    static constexpr int kClassID = 212;
    // Sprites per fill job, fill jobs per draw and vertices per draw.
    static constexpr int kSpritesPerChunk = 64;
    static constexpr int kChunksPerDraw = 128;
    static constexpr int kVerticesPerDraw = 32767;

    SpriteRenderer(int label, ObjectCreationMode mode);

    void AwakeAfterLoad(int mode) override;
    void ResetWithScript() override;
    int GetClassIDVirtual() const override { return kClassID; }
    void UpdateLocalAABB() override;

    // Render node source operations.
    void Render(int subsetIndex, const ShaderChannelMap* channels, ShaderPassContext& context) override;
    bool SupportsBatchedRender() const override { return true; }
    void RenderBatch(const RenderBatchData& batch, ShaderPassContext& context) override;
    void UpdateTransformInfo() override;

    void SetSprite(PPtr<Sprite> sprite);
    PPtr<Sprite> GetSprite() const { return m_Sprite; }
    // Null when the reference names no live sprite.
    Sprite* ResolveSprite() const;
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    bool GetFlipX() const { return m_FlipX; }
    bool GetFlipY() const { return m_FlipY; }
    void SetFlipX(bool flip) { m_FlipX = flip; }
    void SetFlipY(bool flip) { m_FlipY = flip; }

    // Binds the sprite's textures through the property block and sets "ETC1_EXTERNAL_ALPHA" on the materials.
    void SetupProperties();

    // The built-in "Sprites-Default.mat", once graphics are up; null before or without the resources file.
    static Material* GetDefaultSpriteMaterial();
    // The class's sprite animation binding while the class is initialised, else null.
    static CustomBindingHandler* GetSpriteAnimationBinding();

    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

private:
    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    bool m_FlipX = false;
    bool m_FlipY = false;
};

// Vertex channels written for a pass: position, colour and texture coordinate 0, with normal and tangent when
// the pass reads them.
uint32_t SpriteChannelMask(const ShaderChannelMap* channels);
// The renderer's colour as vertex bytes (linear when the project is, R G B A or the device's B G R A).
uint32_t SpriteVertexColor(const ColorRGBAf& color);
// The same for the colours of a run of renderers: the colour space and byte order are read once.
class SpriteColorConverter
{
public:
    SpriteColorConverter();
    // Runs of sprites mostly share their colour: it is converted once.
    uint32_t Convert(const ColorRGBAf& color)
    {
        return m_HasLast && color == m_Last ? m_LastPacked : ConvertNew(color);
    }

private:
    uint32_t ConvertNew(const ColorRGBAf& color);

    bool m_Linear;
    bool m_BGRA;
    bool m_HasLast = false;
    ColorRGBAf m_Last;
    uint32_t m_LastPacked = 0;
};
// Writes the sprite's vertices transformed by the matrix in the default layout of the mask, and its indices
// shifted by baseVertex.
void WriteSpriteGeometry(const SpriteGeometry& geometry, const Matrix4x4f& matrix, uint32_t color, uint32_t channelMask,
                         uint8_t* vertexOut, uint16_t* indexOut, uint32_t baseVertex);

// Records the sprite and sprite renderer classes in the class callback table.
void RegisterSpriteRendererClassCallbacks();
// The "Sprite::" and "SpriteRenderer::" internal calls scripts reach.
void RegisterSpriteScriptBindings();

template <typename TransferFunction> void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.Transfer(m_Sprite, "m_Sprite");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Align();
    transfer.Transfer(m_FlipX, "m_FlipX");
    transfer.Transfer(m_FlipY, "m_FlipY");
}
