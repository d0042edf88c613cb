#include "Runtime/IMGUI/GUIStyleDraw.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/FloatRounding.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/IMGUI/GUIClipDevice.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/NumberRounding.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Renderers/GUI/GUITexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Text/CachedText.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kGUIResourceHideFlags = 61;

bool IsFiniteRect(const Rectf& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// Made once: a missing shader is looked up (and reported) only the first time. Kept by instance ID, so that a
// material destroyed with its object model is never used again.
struct GUIMaterialSlot
{
    PPtr<Material> material;
    bool tried = false;
};
GUIMaterialSlot g_BlitMaterial, g_ClipMaterial, g_TextMaterial;

Material* MakeGUIMaterial(GUIMaterialSlot& slot, const char* shaderName)
{
    if (Material* material = slot.material.Resolve())
        return material;
    if (slot.tried)
        return nullptr;
    slot.tried = true;
    InitializeGUIClipTexture();
    Shader* shader = Shader::FindBuiltin(shaderName);
    Material* material = shader ? Material::CreateMaterial(shader->GetInstanceID(), kGUIResourceHideFlags) : nullptr;
    slot.material = PPtr<Material>(material ? material->GetInstanceID() : 0);
    return material;
}
PPtr<Font> g_DefaultFont;
PPtr<Font> g_BuiltinFont;
bool g_SkinLoaded = false;
PPtr<MonoBehaviour> g_GameSkin;

GUIStyleRenderer g_DefaultRenderer;
GUIStyleRenderer* g_Renderer = &g_DefaultRenderer;

bool InRect(const Rectf& r, const Vector2f& p)
{
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

// The part of the rectangle inside the other (width and height at least 0).
Rectf Intersect(const Rectf& a, const Rectf& b)
{
    const float left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    return Rectf(left, top, std::max(right - left, 0.0f), std::max(bottom - top, 0.0f));
}

// The state's background counts only while it resolves to a live texture.
bool HasBackground(const GUIStyleState& state)
{
    Vector2f size;
    return state.m_Background.instanceID != 0 &&
           GetGUIStyleRenderer().GetTextureSize(state.m_Background.instanceID, size);
}

// A zero-height (or non-finite) image counts as none.
Vector2f ImageSize(const GUIContent& content)
{
    Vector2f size(0.0f, 0.0f);
    if (content.image == 0 || !GetGUIStyleRenderer().GetTextureSize(content.image, size))
        return Vector2f(0.0f, 0.0f);
    if (!(size.x > 0.0f) || !(size.y > 0.0f) || !std::isfinite(size.x) || !std::isfinite(size.y))
        return Vector2f(0.0f, 0.0f);
    return size;
}

} // namespace

bool HasFiniteOffsets(const GUIStyle& style)
{
    return std::isfinite(style.m_ContentOffset.x) && std::isfinite(style.m_ContentOffset.y) &&
           std::isfinite(style.m_ClipOffset.x) && std::isfinite(style.m_ClipOffset.y);
}

namespace {
float Clamp01(float value)
{
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}
} // namespace

bool GUIStyleRenderer::GetTextureSize(int textureID, Vector2f& size)
{
    Texture* texture = PPtr<Texture>(textureID).Resolve();
    if (!texture)
        return false;
    size = Vector2f(float(texture->GetWidth()), float(texture->GetHeight()));
    return true;
}

void GUIStyleRenderer::DrawTexture(const Rectf& rect, int textureID, int left, int right, int top, int bottom,
                                   PackedColor32 color)
{
    Texture* texture = textureID != 0 ? PPtr<Texture>(textureID).Resolve() : GetWhiteTexture();
    if (texture)
        DrawGUITexture(rect, texture, left, right, top, bottom, color, GetGUIClipMaterial());
}

void GUIStyleRenderer::DrawText(const Rectf& textRect, CachedText& text, Font* font)
{
    static const FastPropertyName colorName("_Color"), mainTexName("_MainTex");
    Material* material = GetGUITextMaterial();
    GfxDevice* device = GetGfxDevice();
    Mesh* mesh = text.GetMesh();
    ShaderPassContext* context = GetShaderPassContext();
    if (!material || !device || !mesh || !context)
        return;
    material->SetColor(colorName, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    if (font && font->GetTexture())
        material->SetTexture(mainTexName, font->GetTexture()->GetInstanceID());
    const Matrix4x4f world = device->GetWorldMatrix(), view = device->GetViewMatrix();
    const Vector2f offset = text.GetTextOffset(textRect);
    Matrix4x4f translation;
    translation.SetTranslate(Vector3f(offset.x, offset.y, 0.0f));
    device->SetViewMatrix(translation.GetPtr());
    const ResolvedMaterialShader shader = material->GetShader();
    const int passCount = shader.parsed ? shader.parsed->GetActiveSubShader().GetPassCount() : 0;
    for (int pass = 0; pass < passCount; ++pass) {
        const ShaderChannelMap* channels = material->SetPass(pass, *context, 0, true);
        if (channels)
            for (int subMesh = 0; subMesh < mesh->GetSubMeshCount(); ++subMesh)
                DrawUtil::DrawMeshRaw(*channels, *mesh, subMesh, 1);
    }
    device->SetViewMatrix(view.GetPtr());
    device->SetWorldMatrix(world.GetPtr());
}

void GUIStyleRenderer::SetClipRect(const Rectf& rect)
{
    SetGUIClipTextureMatrix(rect);
}

GUIStyleRenderer& GetGUIStyleRenderer()
{
    return *g_Renderer;
}

void SetGUIStyleRenderer(GUIStyleRenderer* renderer)
{
    g_Renderer = renderer ? renderer : &g_DefaultRenderer;
}

Material* GetGUIBlitMaterial()
{
    return MakeGUIMaterial(g_BlitMaterial, "Internal-GUITextureBlit.shader");
}

Material* GetGUIClipMaterial()
{
    return MakeGUIMaterial(g_ClipMaterial, "Internal-GUITextureClip.shader");
}

Material* GetGUITextMaterial()
{
    return MakeGUIMaterial(g_TextMaterial, "Internal-GUITextureClipText.shader");
}

void ReleaseGUIMaterials()
{
    for (GUIMaterialSlot* slot : {&g_BlitMaterial, &g_ClipMaterial, &g_TextMaterial}) {
        if (Material* material = slot->material.Resolve())
            DeleteObject(material);
        *slot = GUIMaterialSlot();
    }
}

Font* GetBuiltinFont()
{
    if (Font* font = g_BuiltinFont.Resolve())
        return font;
    Font* font = dynamic_cast<Font*>(GetBuiltinResourceManager().GetResource(Font::kClassID, "Arial.ttf"));
    if (!font)
        ReportMessage("Couldn't load default font or font material!", 0, "", __LINE__, kReportLog, 0);
    g_BuiltinFont = PPtr<Font>(font ? font->GetInstanceID() : 0);
    return font;
}

void SetDefaultFont(Font* font)
{
    g_DefaultFont = PPtr<Font>(font ? font->GetInstanceID() : 0);
}

Font* GetDefaultFont()
{
    return g_DefaultFont.Resolve();
}

MonoBehaviour* GetBuiltinSkin(int index)
{
    if (!g_SkinLoaded) {
        g_SkinLoaded = true;
        // Its script first: a behaviour being read cannot load the script it names.
        GetBuiltinResourceManager().GetResource(MonoScript::kClassID, "GUISkin");
        auto* skin = dynamic_cast<MonoBehaviour*>(
            GetBuiltinResourceManager().GetResource(MonoBehaviour::kClassID, "GameSkin/GameSkin.guiskin"));
        g_GameSkin = PPtr<MonoBehaviour>(skin ? skin->GetInstanceID() : 0);
    }
    return index == 0 ? g_GameSkin.Resolve() : nullptr;
}

Rectf RemoveRectOffset(const Rectf& r, const RectOffset& o)
{
    const float x = r.x + float(o.m_Left), y = r.y + float(o.m_Top);
    return Rectf(x, y, r.x + r.width - float(o.m_Right) - x, r.y + r.height - float(o.m_Bottom) - y);
}

PackedColor32 GUIColorToBytes(const ColorRGBAf& c)
{
    return PackedColor32(uint8_t(NormalizedFloatToByte(c.r)), uint8_t(NormalizedFloatToByte(c.g)),
                         uint8_t(NormalizedFloatToByte(c.b)), uint8_t(NormalizedFloatToByte(c.a)));
}

ColorRGBAf MultiplyColors(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

void CalcContentRects(const Rectf& p, Vector2f image, Vector2f text, Rectf& imageRect, Rectf& textRect,
                      Vector2f& contentSize, int imagePosition, int alignment, const Vector2f& offset)
{
    imageRect = Rectf();
    textRect = Rectf();
    contentSize = Vector2f(0.0f, 0.0f);
    float& iw = image.x;
    float& ih = image.y;
    const float tw = text.x, th = text.y;
    if (!(ih > 0.0f))
        iw = ih = 0.0f;
    auto scale = [&](float k) {
        iw = std::floor(k * iw);
        ih = std::floor(k * ih);
    };
    switch (imagePosition) {
    case 0:
        if (iw > 0.0f)
            scale(Clamp01(std::min(p.height / ih, (p.width - tw) / iw)));
        contentSize = Vector2f(tw + iw, std::max(ih, th));
        break;
    case 1:
        if (iw > 0.0f)
            scale(Clamp01(std::min(p.width / iw, (p.height - th) / ih)));
        contentSize = Vector2f(std::max(tw, iw), th + ih);
        break;
    case 2:
        if (iw > 0.0f) {
            const float k = std::min(p.height / ih, p.width / iw);
            scale(k < 1.0f ? k : 1.0f);
        }
        contentSize = Vector2f(iw, ih);
        break;
    case 3:
        contentSize = Vector2f(tw, th);
        break;
    default:
        return;
    }
    float fx = 0.0f, fy = 0.0f;
    if (alignment >= 0 && alignment <= 8) {
        fx = float(alignment % 3) * 0.5f;
        fy = float(alignment / 3) * 0.5f;
    }
    const float cw = contentSize.x, ch = contentSize.y;
    const float x0 = RoundHalfUpToFloat((p.width - cw) * fx + p.x + offset.x);
    const float y0 = RoundHalfUpToFloat((p.height - ch) * fy + p.y + offset.y);
    switch (imagePosition) {
    case 0:
        if (iw > 0.0f)
            imageRect = Rectf(x0, (ch - ih) * 0.5f + y0, iw, ih);
        if (tw > 0.0f)
            textRect = Rectf(iw > 0.0f ? x0 + iw + 1.0f : x0, (ch - th) * 0.5f + y0, tw, th);
        break;
    case 1:
        if (iw > 0.0f)
            imageRect = Rectf(std::floor((cw - iw) * 0.5f + x0), y0, iw, ih);
        if (tw > 0.0f)
            textRect = Rectf(std::floor((cw - tw) * 0.5f + x0), y0 + ih, tw, th);
        break;
    case 2:
        if (iw > 0.0f)
            imageRect = Rectf(std::floor((cw - iw) * 0.5f + x0), y0, iw, ih);
        break;
    default:
        if (tw > 0.0f)
            textRect = Rectf(x0, y0, tw, th);
        break;
    }
}

Font* GUIStyle::GetFont() const
{
    if (Font* font = PPtr<Font>(m_Font.instanceID).Resolve())
        return font;
    if (Font* font = GetDefaultFont())
        return font;
    return GetBuiltinFont();
}

GUIStyleState& GUIStyle::GetState(const GUIDisplayState& state, bool hover, bool active, bool on, bool focus)
{
    GUIStyleState* hoverState = on ? &m_OnHover : &m_Hover;
    GUIStyleState* focusState = on ? &m_OnFocused : &m_Focused;
    GUIStyleState* activeState = on ? &m_OnActive : &m_Active;
    GUIStyleState* r = hover && HasBackground(*hoverState) ? hoverState : nullptr;
    if (focus) {
        if (HasBackground(*focusState))
            r = focusState;
        else if (HasBackground(*hoverState))
            r = hoverState;
    }
    if (active && hover && HasBackground(*activeState))
        r = activeState;
    if (!state.enabled)
        r = &m_Normal;
    if (on && !(r && state.enabled && HasBackground(*r)))
        r = &m_OnNormal;
    return r && HasBackground(*r) ? *r : m_Normal;
}

void GUIStyle::Draw(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, bool hover, bool active,
                    bool on, bool focus)
{
    const float width = m_FixedWidth != 0.0f ? m_FixedWidth : rect.width;
    const float height = m_FixedHeight != 0.0f ? m_FixedHeight : rect.height;
    const float left = RoundHalfUpToFloat(rect.x), top = RoundHalfUpToFloat(rect.y);
    const Rectf drawRect(left, top, RoundHalfUpToFloat(rect.x + width) - left,
                         RoundHalfUpToFloat(rect.y + height) - top);
    if (!IsFiniteRect(drawRect))
        return;
    const Rectf visible = state.clipStack.GetVisibleRect();
    if (drawRect.y + drawRect.height < visible.y || drawRect.y > visible.y + visible.height)
        return;
    if (!state.shared->hoverAllowed)
        hover = false;
    const GUIStyleState& drawn = GetState(state, hover, active, on, focus);
    DrawBackground(state, drawRect, drawn);
    DrawContent(state, drawRect, content, drawn);
}

void GUIStyle::DrawWithControlID(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, int id, bool on)
{
    const int hot = state.shared->hotControl;
    const bool inRect = InRect(rect, state.GetEvent().mousePosition);
    const bool underMouse = inRect && state.clipStack.IsMouseInside();
    bool hover = false;
    if (underMouse) {
        state.mouseUsed = 1;
        hover = hot == id || hot == 0;
    }
    const bool active = hot == id && state.enabled && inRect;
    const bool focus = state.keyboardControl == id && state.enabled && state.keyboardFocusVisible;
    Draw(state, rect, content, hover, active, on, focus);
    if (!content.tooltip.empty()) {
        if (underMouse || active || hot == id)
            state.mouseTooltip = content.tooltip;
        if (focus)
            state.keyboardTooltip = content.tooltip;
    }
}

void GUIStyle::DrawBackground(GUIDisplayState& state, const Rectf& r, const GUIStyleState& styleState)
{
    GUIStyleRenderer& renderer = GetGUIStyleRenderer();
    renderer.SetClipRect(state.clipStack.GetVisibleRect());
    if (!HasBackground(styleState))
        return;
    ColorRGBAf color = MultiplyColors(state.color, state.backgroundColor);
    if (!state.enabled)
        color.a *= 0.5f;
    const RectOffset& o = m_Overflow;
    const Rectf background(r.x - float(o.m_Left), r.y - float(o.m_Top), r.width + float(o.m_Left + o.m_Right),
                           r.height + float(o.m_Top + o.m_Bottom));
    renderer.DrawTexture(background, styleState.m_Background.instanceID, m_Border.m_Left, m_Border.m_Right,
                         m_Border.m_Top, m_Border.m_Bottom, GUIColorToBytes(color));
}

void GUIStyle::DrawContent(GUIDisplayState& state, const Rectf& r, const GUIContent& content,
                           const GUIStyleState& styleState)
{
    GUIStyleRenderer& renderer = GetGUIStyleRenderer();
    const ColorRGBAf base = MultiplyColors(state.color, state.contentColor);
    ColorRGBAf textColor = MultiplyColors(styleState.m_TextColor, base);
    ColorRGBAf imageColor = base;
    if (!state.enabled) {
        textColor.a *= 0.5f;
        imageColor.a *= 0.5f;
    }
    CachedText* text = nullptr;
    Vector2f textSize(0.0f, 0.0f);
    if (m_ImagePosition != 2 && !content.text.empty()) {
        text = GetCachedText(state, r, content, textColor);
        if (text)
            textSize = Vector2f(text->GetTextRect().width, text->GetTextRect().height);
    }
    const Vector2f imageSize = m_ImagePosition != 3 ? ImageSize(content) : Vector2f(0.0f, 0.0f);
    const Rectf p = RemoveRectOffset(r, m_Padding);
    if (!IsFiniteRect(p) || !HasFiniteOffsets(*this))
        return;
    Rectf imageRect, textRect;
    Vector2f contentSize;
    CalcContentRects(p, imageSize, textSize, imageRect, textRect, contentSize, m_ImagePosition, m_Alignment,
                     m_ContentOffset);
    // Finite but huge rectangles and offsets can still overflow when placed.
    if (!IsFiniteRect(imageRect) || !IsFiniteRect(textRect))
        return;
    const Rectf visible = state.clipStack.GetVisibleRect();
    const bool clipped = m_TextClipping != 0 && (p.width < contentSize.x || p.height < contentSize.y);
    if (clipped) {
        const Rectf shifted(p.x + m_ContentOffset.x + m_ClipOffset.x, p.y + m_ContentOffset.y + m_ClipOffset.y, p.width,
                            p.height);
        const Rectf k = Intersect(shifted, visible);
        if (k.width == 0.0f || k.height == 0.0f)
            return;
        renderer.SetClipRect(k);
    } else {
        renderer.SetClipRect(visible);
    }
    if (textRect.width != 0.0f && text)
        DrawText(textRect, *text);
    if (imageRect.width != 0.0f)
        renderer.DrawTexture(imageRect, content.image, 0, 0, 0, 0, GUIColorToBytes(imageColor));
    if (clipped)
        renderer.SetClipRect(visible);
}

CachedText* GUIStyle::GetCachedText(const GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                                    const ColorRGBAf& color)
{
    TextRenderingInterface* module = GetTextRenderingInterface();
    if (!module)
        return nullptr;
    const Rectf r = RemoveRectOffset(rect, m_Padding);
    float wrapWidth = 0.0f;
    if (m_WordWrap) {
        if (m_ImagePosition == 2)
            return nullptr;
        wrapWidth = r.width;
        const Vector2f image = m_ImagePosition == 0 ? ImageSize(content) : Vector2f(0.0f, 0.0f);
        if (image.x > 0.0f)
            wrapWidth -= std::floor(Clamp01(std::min(r.height / image.y, r.width / image.x)) * image.x);
    }
    if (!std::isfinite(wrapWidth))
        return nullptr;
    // Without a font of its own the module falls back to the built-in one, or gives no text.
    Font* font = PPtr<Font>(m_Font.instanceID).Resolve();
    if (!font)
        font = GetDefaultFont();
    return module->GetGenerator(reinterpret_cast<const uint16_t*>(content.text.data()), int(content.text.size()), font,
                                m_Alignment, 3, wrapWidth, 16.0f, 1.0f, m_RichText, true, GUIColorToBytes(color),
                                state.pixelsPerPoint, m_FontSize, m_FontStyle);
}

void GUIStyle::DrawText(const Rectf& textRect, CachedText& text)
{
    GetGUIStyleRenderer().DrawText(textRect, text, GetFont());
}
