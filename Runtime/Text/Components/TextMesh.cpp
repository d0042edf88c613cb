#include "Runtime/Text/Components/TextMesh.h"

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/CachedText.h"
#include "Runtime/Text/Components/TextComponentFont.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextModule.h"

#include <cstring>

namespace {
constexpr int kOwnedMeshHideFlags = 61;
constexpr int kOwnedMeshAwakeMode = 4;

MeshRenderer* MeshRendererOf(const TextMesh& text)
{
    const GameObject* gameObject = text.GetGameObjectPtr();
    return gameObject ? static_cast<MeshRenderer*>(gameObject->FindComponentExactClass(MeshRenderer::kClassID))
                      : nullptr;
}

void OnTextMeshComponentAdded(Component* component, int, MessageData&)
{
    static_cast<TextMesh*>(component)->SetupRenderer();
}

// A font texture was rebuilt: every text mesh lays its text out again.
void RebuildEveryTextMesh()
{
    ObjectPtrArray meshes;
    FindObjectsOfClass(TextMesh::kClassID, meshes, false);
    for (Object* object : meshes) {
        auto* text = static_cast<TextMesh*>(object);
        if (text->GetGameObjectPtr())
            text->ApplyToMesh();
    }
}
} // namespace

TextMesh::~TextMesh()
{
    DestroyOwnedMesh();
}

void TextMesh::PrepareForDeletion()
{
    Component::PrepareForDeletion();
    DestroyOwnedMesh();
}

// By instance ID: when every object goes at once, the mesh may have gone before its owner.
void TextMesh::DestroyOwnedMesh()
{
    if (m_Mesh && FindObjectInInstanceIDMap(m_MeshID) == m_Mesh)
        DestroyObjectWithChecks(m_Mesh);
    m_Mesh = nullptr;
    m_MeshID = 0;
}

void TextMesh::Reset()
{
    Component::Reset();
    m_OffsetZ = 0.0f;
    m_CharacterSize = 1.0f;
    m_LineSpacing = 1.0f;
    m_Anchor = 0;
    m_Alignment = 0;
    m_TabSize = 4.0f;
}

void TextMesh::AwakeAfterLoad(int mode)
{
    Component::AwakeAfterLoad(mode);
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject && gameObject->IsActive()) {
        SetupRenderer();
        ApplyToMesh();
    }
}

Mesh* TextMesh::GetMesh()
{
    if (m_Mesh && FindObjectInInstanceIDMap(m_MeshID) != m_Mesh)
        m_Mesh = nullptr;
    if (!m_Mesh) {
        m_Mesh = static_cast<Mesh*>(ProduceInstance<Mesh>(kMemBaseObject, ObjectCreationMode::Default));
        if (!m_Mesh)
            return nullptr;
        Object::IssueInstanceID(m_Mesh);
        m_MeshID = m_Mesh->GetInstanceID();
        m_Mesh->Reset();
        m_Mesh->AwakeAfterLoad(kOwnedMeshAwakeMode);
        m_Mesh->SetHideFlags(kOwnedMeshHideFlags);
    }
    return m_Mesh;
}

Font* TextMesh::GetFont()
{
    Font* font = m_Font.Resolve();
    return font ? font : GetDefaultTextComponentFont();
}

void TextMesh::ApplyToMesh()
{
    Mesh* mesh = GetMesh();
    Font* font = GetFont();
    TextRenderingInterface* text = GetTextRenderingInterface();
    if (!mesh || !font || !text)
        return;
    ++m_RebuildCount;
    ConvertTextToUTF16(m_Text, m_UTF16);
    CachedText* cached =
        text->GetGenerator(m_UTF16.data(), int(m_UTF16.size()), font, m_Anchor, m_Alignment, 0.0f, m_TabSize,
                           m_LineSpacing, m_RichText, false, m_Color, 1.0f, m_FontSize, m_FontStyle);
    const Mesh* source = cached ? cached->GetMesh() : nullptr;
    if (!source)
        return;
    const float w = cached->GetTextRect().width, h = cached->GetTextRect().height;
    Vector2f o = cached->GetTextOffset(Rectf(0.0f, 0.0f, -w, 2.0f * h));
    if (m_Alignment == 1)
        o.x += w / 2.0f;
    else if (m_Alignment == 2)
        o.x += w;
    const float s = m_CharacterSize * font->GetPixelScale();
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(s * o.x, s * o.y, m_OffsetZ));
    matrix.Scale(Vector3f(s, -s, s));
    mesh->CopyTransformed(*source, matrix);
    mesh->SetBounds(TransformAABB(source->GetBounds(), matrix));
    if (MeshRenderer* renderer = MeshRendererOf(*this))
        renderer->SetSharedMesh(PPtr<Mesh>(mesh->GetInstanceID()));
}

void TextMesh::SetupRenderer()
{
    const GameObject* gameObject = GetGameObjectPtr();
    MeshRenderer* renderer = gameObject && gameObject->IsActive() ? MeshRendererOf(*this) : nullptr;
    if (!renderer)
        return;
    if (Mesh* mesh = GetMesh())
        renderer->SetSharedMesh(PPtr<Mesh>(mesh->GetInstanceID()));
    if (!renderer->GetMaterials().empty() && !renderer->GetMaterials()[0].Resolve())
        if (Font* font = GetFont())
            renderer->SetMaterial(font->GetDefaultMaterial(), 0);
}

void TextMesh::SetText(std::string_view text)
{
    if (text.size() == m_Text.size() && std::memcmp(text.data(), m_Text.data(), text.size()) == 0)
        return;
    m_Text.assign(text.data(), text.size());
    ApplyToMesh();
}

void TextMesh::SetFont(Font* font)
{
    const int id = font ? font->GetInstanceID() : 0;
    if (id == m_Font.GetInstanceID())
        return;
    m_Font = PPtr<Font>(id);
    ApplyToMesh();
}

void TextMesh::SetColor(PackedColor32 color)
{
    SetIfChanged(m_Color, color);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(TextMesh)

void TextMesh::RegisterClass()
{
    RegisterDerivedClass<TextMesh, Component>("TextMesh", false);
}

void TextMesh::InitializeClass()
{
    if (GetMessageHandler())
        RegisterMessageCallback(kClassID, kOnDidAddComponent, &OnTextMeshComponentAdded, Component::kClassID);
    SetTextMeshRebuildHook(&RebuildEveryTextMesh);
}

void TextMesh::CleanupClass()
{
    SetTextMeshRebuildHook(nullptr);
}
