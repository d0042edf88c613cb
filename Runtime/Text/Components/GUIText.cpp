#include "Runtime/Text/Components/GUIText.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/FloatRounding.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Text/CachedText.h"
#include "Runtime/Text/Components/TextComponentFont.h"
#include "Runtime/Text/Font.h"

#include <cmath>

namespace {
// Position, colour and the first texture coordinate.
constexpr uint32_t kGUITextChannelMask = 13;

struct Placement
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    Vector3f scale{1.0f, 1.0f, 1.0f};
};

// The world position, and the lossy scale only where the scaled mode needs it.
Placement PlacementOf(const GUIText& text, bool withScale)
{
    Placement placement;
    const GameObject* gameObject = text.GetGameObjectPtr();
    if (const Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr) {
        placement.position = transform->GetPosition();
        if (withScale)
            placement.scale = transform->GetLossyScale();
    }
    return placement;
}
} // namespace

void GUIText::Reset()
{
    GUIElement::Reset();
    m_Anchor = 0;
    m_Alignment = 0;
    m_PixelOffset = Vector2f(0.0f, 0.0f);
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelCorrect = true;
}

std::pair<Font*, Material*> GUIText::GetFontAndMaterial()
{
    const ResolvedLook& kept = m_Resolved;
    if (kept.font && kept.fontID == m_Font.GetInstanceID() && kept.materialID == m_Material.GetInstanceID() &&
        kept.mapChanges == InstanceIDMap::GetChangeCount() &&
        (kept.materialID != 0 || kept.font->GetDefaultMaterial().GetInstanceID() == kept.defaultMaterialID))
        return {kept.font, kept.material};
    m_Resolved = ResolvedLook();
    Font* font = m_Font.Resolve();
    Material* own = m_Material.Resolve();
    Material* material = own ? own : font ? font->GetDefaultMaterial().Resolve() : nullptr;
    if (font && material) {
        // A stored material that does not resolve is looked up again next time, in case it loads.
        if (own || m_Material.GetInstanceID() == 0)
            m_Resolved = {font,
                          material,
                          m_Font.GetInstanceID(),
                          m_Material.GetInstanceID(),
                          font->GetDefaultMaterial().GetInstanceID(),
                          InstanceIDMap::GetChangeCount()};
        return {font, material};
    }
    bool firstLookup = false;
    Font* fallback = GetDefaultTextComponentFont(&firstLookup);
    Material* fallbackMaterial = fallback ? fallback->GetDefaultMaterial().Resolve() : nullptr;
    if (!fallback) {
        if (firstLookup)
            ReportMessage("Couldn't load default font!", 0, "", __LINE__, kReportLog, 0);
        return {nullptr, nullptr};
    }
    if (!fallbackMaterial) {
        if (firstLookup)
            ReportMessage("Couldn't load default font material!", 0, "", __LINE__, kReportLog, 0);
        return {nullptr, nullptr};
    }
    return {font ? font : fallback, material ? material : fallbackMaterial};
}

Font* GUIText::GetFont()
{
    Font* font = m_Font.Resolve();
    return font ? font : GetDefaultTextComponentFont();
}

CachedText* GUIText::PrepareText(Font*& font, Material*& material, Vector2f& offset)
{
    if (m_Text.empty())
        return nullptr;
    std::tie(font, material) = GetFontAndMaterial();
    TextRenderingInterface* text = GetTextRenderingInterface();
    if (!font || !material || !text)
        return nullptr;
    // Drawn every frame: the text is decoded again only when it changed.
    if (m_Text != m_ConvertedText) {
        ConvertTextToUTF16(m_Text, m_UTF16);
        m_ConvertedText = m_Text;
    }
    CachedText* cached =
        text->GetGenerator(m_UTF16.data(), int(m_UTF16.size()), font, m_Anchor, m_Alignment, 0.0f, m_TabSize,
                           m_LineSpacing, m_RichText, m_PixelCorrect, m_Color, 1.0f, m_FontSize, m_FontStyle);
    if (!cached)
        return nullptr;
    const Rectf& rect = cached->GetTextRect();
    offset = cached->GetTextOffset(Rectf(0.0f, 0.0f, -rect.width, 2.0f * rect.height));
    return cached;
}

void GUIText::RenderGUIElement(const Rectf& cameraRect)
{
    Font* font = nullptr;
    Material* material = nullptr;
    Vector2f o;
    CachedText* cached = PrepareText(font, material, o);
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* context = GetShaderPassContext();
    Mesh* mesh = cached ? cached->GetMesh() : nullptr;
    if (!mesh || mesh->GetIndexCount() == 0 || !device || !context)
        return;
    DeviceMatrixScope matrices(*device);
    const float w = cached->GetTextRect().width;
    if (m_Alignment == 1)
        o.x += m_PixelCorrect ? RoundHalfUpToFloat(w / 2.0f) : w / 2.0f;
    else if (m_Alignment == 2)
        o.x += w;
    const Placement placement = PlacementOf(*this, !m_PixelCorrect);
    const Vector3f& p = placement.position;
    Matrix4x4f world;
    if (!m_PixelCorrect) {
        Matrix4x4f projection;
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device->SetProjectionMatrix(projection);
        Matrix4x4f identity;
        identity.SetIdentity();
        device->SetViewMatrix(identity.GetPtr());
        const float k = font->GetPixelScale();
        const float sx = k * 0.05f * placement.scale.x, sy = k * -0.05f * placement.scale.y;
        world.SetTranslate(Vector3f(sx * o.x + p.x, p.y - o.y * sy, 0.0f));
        world.Scale(Vector3f(sx, sy, 1.0f));
    } else {
        LoadPixelMatrix(0.0f, cameraRect.width, 0.0f, cameraRect.height, *device);
        const float tx = RoundHalfUpToFloat(cameraRect.width * p.x + m_PixelOffset.x);
        const float ty = RoundHalfUpToFloat(cameraRect.height * p.y + m_PixelOffset.y);
        world.SetTranslate(Vector3f(tx, ty, 0.0f));
        world.Scale(Vector3f(1.0f, -1.0f, 1.0f));
        world.Translate(Vector3f(o.x, -o.y, 0.0f));
    }
    device->SetWorldMatrix(world.GetPtr());
    const int passCount = material->GetPassCount();
    for (int pass = 0; pass < passCount; ++pass)
        if (const ShaderChannelMap* channels = material->SetPass(pass, *context, 0, true))
            DrawMeshWithChannels(*channels, *mesh, kGUITextChannelMask);
}

Rectf GUIText::GetScreenRect(const Rectf&)
{
    Font* font = nullptr;
    Material* material = nullptr;
    Vector2f o;
    CachedText* cached = PrepareText(font, material, o);
    if (!cached)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const ScreenManagerWin* screen = GetScreenManager();
    const float W = screen ? float(screen->GetWidth()) : 0.0f, H = screen ? float(screen->GetHeight()) : 0.0f;
    const float w = cached->GetTextRect().width, h = cached->GetTextRect().height;
    const Placement placement = PlacementOf(*this, !m_PixelCorrect);
    const Vector3f& p = placement.position;
    Rectf r;
    if (!m_PixelCorrect) {
        const float k = font->GetPixelScale();
        const float sx = k * 0.05f * placement.scale.x, sy = k * -0.05f * placement.scale.y;
        r = Rectf((sx * o.x + p.x) * W, (p.y - o.y * sy) * H, sx * w * W, sy * h * H);
    } else {
        r = Rectf(RoundHalfUpToFloat(W * p.x + m_PixelOffset.x) + o.x,
                  RoundHalfUpToFloat(H * p.y + m_PixelOffset.y) + o.y, w, -h);
    }
    if (r.height < 0.0f) {
        r.height = -r.height;
        r.y -= r.height;
    }
    return r;
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(GUIText)

void GUIText::RegisterClass()
{
    RegisterDerivedClass<GUIText, GUIElement>("GUIText", false);
}
