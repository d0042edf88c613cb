#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/TerrainMaterials.h"
#include "Runtime/Textures/Texture2D.h"

namespace {
template <typename T> T* ResolveDetailObject(int instanceID)
{
    Object* object = PPtr<Object>::ResolveNullable(instanceID);
    return object && IsDerivedFrom(*object, T::kClassID) ? static_cast<T*>(object) : nullptr;
}

template <typename T> T* FindDetailComponent(const GameObject& gameObject)
{
    Component* component = gameObject.FindComponentDerivedFrom(T::kClassID);
    return component ? static_cast<T*>(component) : nullptr;
}

const PackedColor32 kQuadFoot(160, 160, 160, 0);
const PackedColor32 kQuadTop(255, 255, 255, 255);

// The failure step of one prototype; the normals stay as they were.
void ClearPrototypeGeometry(DetailPrototypeGeometry& geometry)
{
    geometry.vertices.clear();
    geometry.uvs.clear();
    geometry.colors.clear();
    geometry.triangles.clear();
}

void MakeQuad(DetailPrototypeGeometry& geometry)
{
    const Vector3f positions[4] = {Vector3f(-0.5f, 0, 0), Vector3f(-0.5f, 1, 0), Vector3f(0.5f, 1, 0),
                                   Vector3f(0.5f, 0, 0)};
    const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};
    const PackedColor32 colors[4] = {kQuadFoot, kQuadTop, kQuadTop, kQuadFoot};
    const uint16_t triangles[6] = {0, 1, 2, 2, 3, 0};
    geometry.vertices.assign(positions, positions + 4);
    geometry.uvs.assign(uvs, uvs + 4);
    geometry.colors.assign(colors, colors + 4);
    geometry.triangles.assign(triangles, triangles + 6);
    // Lit mesh mode rotates normals: a quad drawn that way faces up.
    geometry.normals = dynamic_array<Vector3f>(4, Vector3f(0.0f, 1.0f, 0.0f), kMemTerrain);
}

// The prefab's single mesh under its single material; false (geometry untouched) at the first miss.
bool CopyPrefabMesh(GameObject& prefab, DetailPrototypeGeometry& geometry, Texture2D*& texture)
{
    Renderer* renderer = FindDetailComponent<Renderer>(prefab);
    if (!renderer || renderer->GetMaterialCount() != 1)
        return false;
    Material* material = ResolveDetailObject<Material>(renderer->GetMaterials()[0].GetInstanceID());
    MeshFilter* filter = FindDetailComponent<MeshFilter>(prefab);
    Mesh* mesh = material && filter ? ResolveDetailObject<Mesh>(filter->GetSharedMesh().GetInstanceID()) : nullptr;
    if (!mesh || mesh->GetVertexCount() == 0)
        return false;
    const VertexData& data = mesh->GetVertexData();
    if (!data.HasChannel(kShaderChannelTexCoord0) || data.GetChannel(kShaderChannelTexCoord0).dimension < 2)
        return false;
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    mesh->GetTriangles(triangles);
    if (triangles.empty())
        return false;
    const size_t count = mesh->GetVertexCount();
    geometry.vertices.resize_uninitialized(count);
    mesh->GetVertices(geometry.vertices.data());
    if (data.HasChannel(kShaderChannelColor)) {
        geometry.colors.resize_uninitialized(count);
        mesh->GetColors32(geometry.colors.data());
    } else {
        geometry.colors = dynamic_array<PackedColor32>(count, PackedColor32(255, 255, 255, 255), kMemTerrain);
    }
    if (data.HasChannel(kShaderChannelNormal)) {
        geometry.normals.resize_uninitialized(count);
        mesh->GetNormals(geometry.normals.data());
    } else {
        geometry.normals = dynamic_array<Vector3f>(count, Vector3f(0.0f, 1.0f, 0.0f), kMemTerrain);
    }
    geometry.uvs.resize_uninitialized(count);
    mesh->GetUVs(0, reinterpret_cast<float*>(geometry.uvs.data()), 2);
    geometry.triangles.resize_uninitialized(triangles.size());
    for (size_t i = 0; i < triangles.size(); ++i)
        geometry.triangles[i] = uint16_t(triangles[i]);
    texture = ResolveDetailObject<Texture2D>(material->GetTexture(FastPropertyName("_MainTex")));
    return true;
}

int SourceColorSpace(Texture2D* const* textures, int count)
{
    for (int i = 0; i < count; ++i)
        if (textures[i] && textures[i]->GetStoredColorSpace() != 0)
            return 1;
    return 0;
}
} // namespace

DetailDatabase::~DetailDatabase()
{
    // A preloaded atlas that never reached a refresh has no instance ID and no other owner.
    if (m_AtlasTexture && m_AtlasInstanceID == 0)
        DestroyUnregisteredObject(m_AtlasTexture);
}

Texture2D* DetailDatabase::GetAtlasTexture() const
{
    if (m_AtlasInstanceID != 0 && !StillExists(m_AtlasInstanceID, m_AtlasTexture))
        return nullptr;
    return m_AtlasTexture;
}

void DetailDatabase::DestroyAtlasTexture()
{
    if (Texture2D* atlas = GetAtlasTexture()) {
        if (m_AtlasInstanceID != 0)
            DeleteObject(atlas);
        else
            DestroyUnregisteredObject(atlas);
    }
    m_AtlasTexture = nullptr;
    m_AtlasInstanceID = 0;
}

void DetailDatabase::BuildPrototypeGeometry(Texture2D** textures)
{
    m_Geometry.resize(m_DetailPrototypes.size());
    for (size_t i = 0; i < m_DetailPrototypes.size(); ++i) {
        const DetailPrototype& prototype = m_DetailPrototypes[i];
        DetailPrototypeGeometry& geometry = m_Geometry[i];
        textures[i] = nullptr;
        GameObject* prefab = ResolveDetailObject<GameObject>(prototype.prototype.GetInstanceID());
        bool built = false;
        if (prototype.usePrototypeMesh != 0 && prefab) {
            built = CopyPrefabMesh(*prefab, geometry, textures[i]);
        } else if (prototype.usePrototypeMesh == 0) {
            if (Texture2D* texture = ResolveDetailObject<Texture2D>(prototype.prototypeTexture.GetInstanceID())) {
                MakeQuad(geometry);
                textures[i] = texture;
                built = true;
            }
        }
        if (!built) {
            ClearPrototypeGeometry(geometry);
            textures[i] = nullptr;
        }
    }
}

bool DetailDatabase::PackAtlas(Texture2D** textures, Rectf* rects, int count, bool upload)
{
    m_AtlasTexture->SetStoredColorSpace(SourceColorSpace(textures, count));
    return PackTextures(*m_AtlasTexture, kMaxAtlasSize, count, textures, rects, 0, upload, false);
}

void DetailDatabase::RemapPrototypeUVs(const Rectf* rects)
{
    for (size_t i = 0; i < m_Geometry.size(); ++i)
        for (Vector2f& uv : m_Geometry[i].uvs)
            uv = Vector2f(uv.x * rects[i].width + rects[i].x, uv.y * rects[i].height + rects[i].y);
}

void DetailDatabase::RefreshPrototypes()
{
    const int count = int(m_DetailPrototypes.size());
    dynamic_array<Texture2D*> textures(size_t(count), nullptr, kMemTempAlloc);
    BuildPrototypeGeometry(textures.data());
    Texture2D* atlas = GetAtlasTexture();
    if (atlas && m_AtlasInstanceID == 0) {
        // Built at load: adopt it with the rectangles packed then, unless they no longer fit the prototypes.
        if (Object::IssueInstanceID(atlas)) {
            m_AtlasInstanceID = atlas->GetInstanceID();
            atlas->SetWrapMode(kTexWrapClamp);
            const bool adopt = m_PreloadAtlasRects.size() == size_t(count);
            if (adopt)
                RemapPrototypeUVs(m_PreloadAtlasRects.data());
            m_PreloadAtlasRects.clear_dealloc();
            if (adopt) {
                ApplyPackedTexture(*atlas, false);
                m_IsPrototypesDirty = false;
                return;
            }
        } else {
            DestroyUnregisteredObject(atlas);
            m_AtlasTexture = nullptr;
            atlas = nullptr;
        }
    }
    if (!atlas) {
        atlas =
            static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        if (atlas) {
            atlas->Reset();
            atlas->AwakeAfterLoad(0);
            atlas->InitTexture(2, 2, kTexFormatARGB32, Texture2D::kMipmapMask, 1);
            atlas->SetHideFlags(kTerrainOwnObjectHideFlags);
            atlas->SetWrapMode(kTexWrapClamp);
            m_AtlasTexture = atlas;
            m_AtlasInstanceID = atlas->GetInstanceID();
        }
    }
    if (atlas) {
        dynamic_array<Rectf> rects(size_t(count), Rectf(), kMemTempAlloc);
        // A failed pack writes no rectangle: the UVs stay as built rather than mapped by undefined ones.
        if (PackAtlas(textures.data(), rects.data(), count, true))
            RemapPrototypeUVs(rects.data());
    }
    m_IsPrototypesDirty = false;
}

void DetailDatabase::LoadPreloadedAtlas()
{
    if (m_PreloadTextureAtlasData.empty())
        return;
    dynamic_array<Texture2D*> textures(kMemTempAlloc);
    for (const PPtr<Texture2D>& entry : m_PreloadTextureAtlasData) {
        Texture2D* texture = ResolveDetailObject<Texture2D>(entry.GetInstanceID());
        if (!texture)
            return;
        textures.push_back(texture);
    }
    // An atlas already there goes rather than being orphaned.
    DestroyAtlasTexture();
    auto* atlas =
        static_cast<Texture2D*>(ProduceInstance<Texture2D>(kMemBaseObject, ObjectCreationMode::LoadingThread));
    if (!atlas)
        return;
    atlas->Reset();
    atlas->SetHideFlags(kTerrainOwnObjectHideFlags);
    m_AtlasTexture = atlas;
    m_AtlasInstanceID = 0;
    const int count = int(textures.size());
    m_PreloadAtlasRects.resize_initialized(size_t(count), Rectf());
    m_AtlasTexture->SetStoredColorSpace(SourceColorSpace(textures.data(), count));
    if (!PackTextures(*atlas, kMaxAtlasSize, count, textures.data(), m_PreloadAtlasRects.data(), 0, false, false))
        m_PreloadAtlasRects.clear_dealloc();
}
