#include "Runtime/Camera/RenderLoop.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

#include <cstring>
#include <string>

namespace {
constexpr int kTransformOddNegativeScale = 4;

bool IsBuiltinTextureKind(int kind)
{
    if (kind >= 0 && kind < kBuiltinRenderTextureCount)
        return true;
    ReportMessageOnce(EngineString(("Invalid built-in render texture kind " + std::to_string(kind)).c_str()),
                      kReportError);
    return false;
}

// Distances in double precision, rounded to float once, so that every object gets the same rounding.
float ViewDepth(const Matrix4x4f& m, const Vector3f& c)
{
    const double z = double(m[2]) * c.x + double(m[6]) * c.y + double(m[10]) * c.z + double(m[14]);
    return static_cast<float>(z);
}

float NegativeSquaredDistance(const Vector3f& c, const Vector3f& p)
{
    const float dx = c.x - p.x;
    const float dy = c.y - p.y;
    const float dz = c.z - p.z;
    return static_cast<float>(-(double(dx) * dx + double(dy) * dy + double(dz) * dz));
}

uint32_t TopDistanceBits(float distance)
{
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof bits);
    return bits >> 24;
}

int MaterialID(const RenderObjectData& data)
{
    return data.material ? data.material->GetInstanceID() : 0;
}

// Steps shared by both opaque orders: -1 when a goes first, 1 when b does, 0 when they tie.
int CompareCommonOrder(const RenderObjectData& a, const RenderObjectData& b, bool coarseDistance)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey ? -1 : 1;
    if (a.queueIndex != b.queueIndex)
        return a.queueIndex < b.queueIndex ? -1 : 1;
    if (coarseDistance) {
        const uint32_t bitsA = TopDistanceBits(a.distance);
        const uint32_t bitsB = TopDistanceBits(b.distance);
        if (bitsA != bitsB)
            return bitsA < bitsB ? -1 : 1;
    }
    if (a.lightmapIndex != b.lightmapIndex)
        return a.lightmapIndex < b.lightmapIndex ? -1 : 1;
    if (a.staticBatchIndex != b.staticBatchIndex)
        return a.staticBatchIndex > b.staticBatchIndex ? -1 : 1;
    const int materialA = MaterialID(a);
    const int materialB = MaterialID(b);
    if (materialA != materialB)
        return materialA < materialB ? -1 : 1;
    return 0;
}
} // namespace

RenderLoop::RenderLoop(Camera& camera) : m_Camera(&camera), m_ImageFilters(camera)
{
}

RenderLoop::~RenderLoop() = default;

void RenderLoop::Prepare(bool hooksSuppressed, bool replacing)
{
    m_WorldToCamera = m_Camera->GetWorldToCameraMatrix();
    m_CameraPosition = m_Camera->GetPosition();
    m_PixelViewport = m_Camera->GetTargetPixelViewport();
    const int sortMode = m_Camera->GetTransparencySortMode();
    m_OrthographicSort = sortMode == 1 ? false : sortMode == 2 ? true : m_Camera->GetOrthographic();
    m_HooksSuppressed = hooksSuppressed;
    m_Replacing = replacing;
    m_OpaqueObjects.clear();
    m_TransparentObjects.clear();
    for (RenderTexture*& texture : m_BuiltinTextures)
        texture = nullptr;
}

void RenderLoop::BuildRenderObjectLists(CullResults& cullResults)
{
    m_CullResults = &cullResults;
    Shader* replacementShader = cullResults.replacementShader;
    Prepare(false, replacementShader != nullptr);
    ParsedShader* replacement = replacementShader ? replacementShader->GetParsedShader() : nullptr;
    if (replacementShader && !replacement)
        replacement = Shader::GetErrorParsedShader();

    for (VisibleObject& visible : cullResults.visibleObjects) {
        RenderNodeSource* source = visible.source;
        if (!source || source->m_CastShadows == kShadowCastingShadowsOnly)
            continue;
        const Vector3f center = visible.worldAABB.m_Center;
        const float viewZ = ViewDepth(m_WorldToCamera, center);
        const float base = m_OrthographicSort ? viewZ : NegativeSquaredDistance(center, m_CameraPosition);
        AddRecords(visible, base - source->GetSortingFudge(), -viewZ, replacement, cullResults.replacementTagID);
    }
}

void RenderLoop::AddRecords(VisibleObject& visible, float distance, float distanceAlongView, ParsedShader* replacement,
                            int replacementTag)
{
    RenderNodeSource& source = *visible.source;
    const int materialCount = source.GetMaterialCount();
    const int32_t staticBatch = source.GetBatchKeyA();
    const uint32_t lightmapIndex = uint32_t(source.m_LightmapIndex) | (uint32_t(source.m_LightmapIndexDynamic) << 16);
    const uint16_t oddNegative = (visible.transformType & kTransformOddNegativeScale) ? kSubShaderOddNegativeScale : 0;
    for (int slot = 0; slot < materialCount; ++slot) {
        bool hadMaterial = false;
        Material* material = ResolveSlotMaterial(source.GetMaterialInstanceID(slot), hadMaterial);
        const ResolvedMaterialShader resolved = material->GetShader();
        Shader* shader = resolved.shader ? resolved.shader : Shader::GetErrorShader();
        int subShader = kSubShaderNotChosen;
        if (replacement) {
            const int tagValue = hadMaterial ? material->GetOverrideTagValue(replacementTag) : -1;
            subShader = GetReplacementSubShaderIndex(resolved.parsed, replacement, replacementTag, tagValue);
            if (subShader < 0)
                continue;
        }
        int queue = material->GetCustomRenderQueue();
        if (queue < 0) {
            if (replacement)
                queue = replacement->GetRenderQueue(subShader);
            else
                queue = resolved.parsed ? resolved.parsed->GetShaderRenderQueue() : 2000;
        }
        dynamic_array<RenderObjectData>& list = queue > kLastOpaqueRenderQueue ? m_TransparentObjects : m_OpaqueObjects;
        RenderObjectData data;
        data.material = material;
        data.queueIndex = static_cast<int16_t>(queue);
        data.subsetIndex = static_cast<int16_t>(source.GetSubsetIndex(slot));
        data.subShaderIndex = static_cast<uint16_t>((subShader & kSubShaderIndexMask) | oddNegative);
        data.sourceMaterialIndex = static_cast<uint16_t>(slot);
        data.lightmapIndex = lightmapIndex;
        data.staticBatchIndex = staticBatch;
        data.distance = distance;
        data.distanceAlongView = distanceAlongView;
        data.visibleNode = &visible;
        data.shader = replacement ? m_CullResults->replacementShader : shader;
        data.batchKeyC = static_cast<uint16_t>(source.GetBatchKeyC());
        data.sortingKey = source.m_SortingKey;
        list.push_back(data);
    }
}

void RenderLoop::SetBuiltinTexture(int kind, RenderTexture* texture)
{
    if (IsBuiltinTextureKind(kind))
        m_BuiltinTextures[kind] = texture;
}

RenderTexture* RenderLoop::GetBuiltinTexture(int kind) const
{
    if (kind == kBuiltinTextureActive)
        return RenderTexture::GetActive();
    return IsBuiltinTextureKind(kind) ? m_BuiltinTextures[kind] : nullptr;
}

void RenderLoop::ReleaseBuiltinTextures()
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    for (RenderTexture*& texture : m_BuiltinTextures) {
        if (texture && pool)
            pool->Release(texture);
        texture = nullptr;
    }
}

Material* ResolveSlotMaterial(int instanceID, bool& hadMaterial)
{
    Object* object = instanceID != 0 ? ResolveNullable(instanceID) : nullptr;
    Material* material =
        object && IsDerivedFrom(*object, Material::kClassID) ? static_cast<Material*>(object) : nullptr;
    hadMaterial = material != nullptr;
    return material ? material : Material::GetDefaultMaterial();
}

int GetReplacementSubShaderIndex(const ParsedShader* materialShader, const ParsedShader* replacement, int tagID,
                                 int tagValue)
{
    if (!replacement)
        return materialShader ? materialShader->GetActiveSubShaderIndex() : 0;
    if (tagID == 0)
        return 0;
    if (tagValue < 0)
        tagValue = materialShader ? materialShader->GetTag(tagID, true) : -1;
    if (tagValue < 0)
        return -1;
    for (int index = 0; index < replacement->GetSubShaderCount(); ++index)
        if (replacement->GetSubShader(index).GetTag(tagID) == tagValue)
            return index;
    return -1;
}

bool LessPrePassOrder(const RenderObjectData& a, const RenderObjectData& b, bool coarseDistance)
{
    const int common = CompareCommonOrder(a, b, coarseDistance);
    if (common != 0)
        return common < 0;
    if (a.distance == b.distance)
        return a.batchKeyC > b.batchKeyC;
    return a.distance > b.distance;
}

bool LessGBufferOrder(const RenderObjectData& a, const RenderObjectData& b, bool coarseDistance)
{
    const int common = CompareCommonOrder(a, b, coarseDistance);
    if (common != 0)
        return common < 0;
    return a.distance > b.distance;
}

bool UseCoarseDistanceSort(int opaqueSortMode)
{
    // No back-end flags a GPU with hidden-surface removal, so the default mode always sorts coarsely.
    return opaqueSortMode == 1 || opaqueSortMode == 0;
}
