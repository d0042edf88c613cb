#include "Runtime/Renderers/MeshRenderer.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Renderers/Lines/LineTrailRenderers.h"
#include "Runtime/Renderers/MeshBatching.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderNode.h"

#include <algorithm>

namespace {
void OnMeshModified(Component* component, int, MessageData&)
{
    static_cast<MeshRenderer*>(component)->OnMeshChanged();
}

void OnMeshDelete(Component* component, int, MessageData&)
{
    static_cast<MeshRenderer*>(component)->OnMeshDeleted();
}

// A primitive's renderer draws with the default material; its mesh stays empty until the built-in resources
// hold the primitive meshes.
void SetUpPrimitiveRenderer(GameObject& gameObject, int)
{
    Component* component = gameObject.FindComponentExactClass(MeshRenderer::kClassID);
    if (!component)
        return;
    auto& renderer = static_cast<MeshRenderer&>(*component);
    if (renderer.GetMaterialCount() < 1)
        renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(Material::GetDefaultStandardMaterial()), 0);
}
} // namespace

MeshRenderer::MeshRenderer(int label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode)
{
}

MeshRenderer::~MeshRenderer()
{
    m_MeshUserNode.Unlink();
}

void MeshRenderer::PrepareForDeletion()
{
    m_MeshUserNode.Unlink();
    Renderer::PrepareForDeletion();
}

void MeshRenderer::AwakeAfterLoad(int mode)
{
    Renderer::AwakeAfterLoad(mode);
    UpdateCachedMesh();
}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    if (mesh == m_CachedMesh)
        return;
    // A renderer whose mesh is replaced stops being statically batched; the first mesh keeps the stored subsets.
    if (m_CachedMesh)
        ClearSubsetIndices();
    m_CachedMesh = mesh;
    m_ReportedBadSubset = false;
    SetTransformDirty();
    SetBoundsDirty();
    m_MeshUserNode.Unlink();
    if (mesh)
        mesh->AddObjectUser(m_MeshUserNode);
}

void MeshRenderer::OnMeshChanged()
{
    SetTransformDirty();
    SetBoundsDirty();
}

void MeshRenderer::OnMeshDeleted()
{
    // The reference stays: the mesh draws again once it resolves.
    m_CachedMesh = nullptr;
    m_MeshUserNode.Unlink();
    SetBoundsDirty();
}

int MeshRenderer::GetStaticBatchIndex() const
{
    return m_CachedMesh && IsStaticBatched() ? m_CachedMesh->GetInstanceID() : 0;
}

int MeshRenderer::GetBatchKeyB() const
{
    return m_CachedMesh ? m_CachedMesh->GetBatchKey() : 0;
}

Mesh* MeshRenderer::GetAdditionalVertexStreams() const
{
    return m_AdditionalVertexStreams;
}

void MeshRenderer::SetAdditionalVertexStreams(Mesh* mesh)
{
    m_AdditionalVertexStreams = PPtr<Mesh>(mesh ? mesh->GetInstanceID() : 0);
}

bool MeshRenderer::IsValidSubMesh(int subMesh) const
{
    return m_CachedMesh && subMesh >= 0 && subMesh < m_CachedMesh->GetSubMeshCount();
}

bool MeshRenderer::CheckSubMesh(int subMesh)
{
    if (IsValidSubMesh(subMesh))
        return true;
    // Stored subsets are game data: one outside the mesh draws nothing.
    if (m_CachedMesh && !m_ReportedBadSubset) {
        m_ReportedBadSubset = true;
        ReportMessage(FormatString("Sub-mesh %d of the static batch is outside the mesh's %d sub-meshes", subMesh,
                                   m_CachedMesh->GetSubMeshCount())
                          .c_str(),
                      0, "", __LINE__, kReportError, GetInstanceID());
    }
    return false;
}

int MeshRenderer::GetValidSubMesh(int materialIndex)
{
    const int subMesh = GetSubsetIndex(materialIndex);
    return CheckSubMesh(subMesh) ? subMesh : -1;
}

void MeshRenderer::UpdateLocalAABB()
{
    if (!m_CachedMesh) {
        m_LocalAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        return;
    }
    if (!IsStaticBatched()) {
        m_LocalAABB = m_CachedMesh->GetBounds();
        return;
    }
    // A running minimum and maximum; slots whose subset lies outside the mesh add nothing.
    MinMaxBounds bounds;
    const int slots = std::max(GetMaterialCount(), 1);
    for (int slot = 0; slot < slots; ++slot) {
        const int subMesh = GetValidSubMesh(slot);
        if (subMesh < 0)
            continue;
        const AABB& subMeshBounds = m_CachedMesh->GetSubMesh(subMesh).localAABB;
        bounds.Encapsulate(subMeshBounds.GetMin());
        bounds.Encapsulate(subMeshBounds.GetMax());
    }
    m_LocalAABB = bounds.IsValid() ? AABB(bounds.GetCenter(), bounds.GetExtent())
                                   : AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

void MeshRenderer::DrawSubMesh(int subMesh, const ShaderChannelMap* channels)
{
    GfxDevice* device = GetGfxDevice();
    if (device && m_PropertyBlock)
        device->SetPerDrawPropertiesCopied(*m_PropertyBlock);
    // The pass's map names the program inputs the channels feed: a device that binds by input needs it.
    DrawUtil::DrawMeshRaw(PassChannelsOrMask(channels, m_CachedMesh->GetVertexData().GetChannelMask()), *m_CachedMesh,
                          subMesh, 1, GetAdditionalVertexStreams());
}

void MeshRenderer::Render(int subsetIndex, const ShaderChannelMap* channels, ShaderPassContext&)
{
    if (CheckSubMesh(subsetIndex))
        DrawSubMesh(subsetIndex, channels);
}

void MeshRenderer::RenderBatch(const RenderBatchData& batch, ShaderPassContext& context)
{
    BatchRenderMeshObjects(batch, context, true);
}

bool MeshRenderer::FillBatchEntry(int subsetIndex, MeshBatchEntry& entry)
{
    if (!CheckSubMesh(subsetIndex))
        return false;
    if (m_CachedMesh->GetChangeFlags() & (kMeshVerticesDirty | kMeshIndicesDirty))
        m_CachedMesh->UploadDeviceBuffers();
    Mesh* additional = GetAdditionalVertexStreams();
    entry.geometry = &m_CachedMesh->GetSharedData();
    entry.indexBuffer = m_CachedMesh->GetDeviceBuffers().indexBuffer;
    entry.channelMask = m_CachedMesh->GetVertexData().GetChannelMask() |
                        (additional ? additional->GetVertexData().GetChannelMask() : 0u);
    entry.staticKey = GetStaticBatchIndex();
    entry.hasAdditionalStreams = additional != nullptr;
    entry.subMesh = subsetIndex;
    return true;
}

bool MeshRenderer::GetBatchBuffers(const ShaderChannelMap& passChannels, MeshBuffers& buffers)
{
    return m_CachedMesh && m_CachedMesh->GetMeshBuffers(buffers, passChannels.sourceMap, GetAdditionalVertexStreams());
}

int MeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, int32_t callerValueA, int32_t callerValueB, int tagID)
{
    if (!m_CachedMesh)
        return -1;
    if (m_CachedMesh->GetChangeFlags() & (kMeshVerticesDirty | kMeshIndicesDirty))
        m_CachedMesh->UploadDeviceBuffers();
    const int index = queue.AddRenderer(*this, callerValueA, callerValueB, tagID);
    RenderNode& node = queue.GetNode(index);
    node.batchKind = kRendererMesh;
    node.batchKey = GetBatchKeyB();
    node.batchBreak = GetBatchKeyA();
    AttachMeshRenderNodeData(queue, index, *m_CachedMesh, GetAdditionalVertexStreams(), GetInstanceID());
    return index;
}

namespace {
struct ObjectBatchContext
{
    const RenderBatchData* batch;
    const MeshBatchEntry* entries;
    ShaderPassContext* passContext;
};

bool GetObjectBuffers(void* context, size_t index, const ShaderChannelMap& passChannels, MeshBuffers& buffers)
{
    const auto& run = *static_cast<const ObjectBatchContext*>(context);
    return run.entries[index].geometry &&
           static_cast<MeshRenderer*>(run.batch->instances[index].source)->GetBatchBuffers(passChannels, buffers);
}

// Entries without geometry of their own (kinds that are not mesh renderers) draw through their source.
void DrawObjectAlone(void* context, size_t index, const ShaderChannelMap& passChannels)
{
    const auto& run = *static_cast<const ObjectBatchContext*>(context);
    const MeshBatchEntry& entry = run.entries[index];
    const BatchInstance& instance = run.batch->instances[index];
    if (!entry.geometry) {
        SetDeviceWorldMatrix(instance.worldMatrix, instance.transformType);
        instance.source->Render(instance.subsetIndex, run.batch->channels, *run.passContext);
        return;
    }
    MeshBuffers buffers;
    if (!GetObjectBuffers(context, index, passChannels, buffers))
        return;
    SetDeviceWorldMatrix(instance.worldMatrix, instance.transformType);
    DrawSubMeshRaw(buffers, entry.geometry->subMeshes, passChannels, entry.subMesh);
}
} // namespace

void BatchRenderMeshObjects(const RenderBatchData& batch, ShaderPassContext& context, bool copyPropertyBlocks)
{
    GfxDevice* device = GetGfxDevice();
    if (!device || batch.count == 0)
        return;
    dynamic_array<MeshBatchEntry> entries(kMemTempAlloc);
    entries.reserve(batch.count);
    for (size_t i = 0; i < batch.count; ++i) {
        const BatchInstance& instance = batch.instances[i];
        MeshBatchEntry entry;
        entry.worldMatrix = &instance.worldMatrix;
        entry.transformType = instance.transformType;
        if (instance.source && instance.source->m_RendererType == kRendererMesh)
            entry.drawable = static_cast<MeshRenderer*>(instance.source)->FillBatchEntry(instance.subsetIndex, entry);
        else
            entry.drawable = instance.source != nullptr;
        entries.push_back(entry);
    }
    // The loops break runs where property blocks differ, so the first entry's stands for the run.
    if (const RenderNodeSource* first = batch.instances[0].source; first && first->m_PropertyBlock) {
        if (copyPropertyBlocks)
            device->SetPerDrawPropertiesCopied(*first->m_PropertyBlock);
        else
            device->SetPerDrawProperties(*first->m_PropertyBlock);
    }
    ObjectBatchContext run{&batch, entries.data(), &context};
    BatchRenderMeshEntries(*device, entries.data(), entries.size(), batch.channels, batch.dynamicBatching,
                           MeshBatchForm{&GetObjectBuffers, &DrawObjectAlone, &run, true});
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(MeshRenderer)

void MeshRenderer::RegisterClass()
{
    RegisterDerivedClass<MeshRenderer, Renderer>("MeshRenderer", false);
}

void MeshRenderer::InitializeClass()
{
    SetPrimitiveSetupFunction(&SetUpPrimitiveRenderer);
    if (!GetMessageHandler())
        return;
    RegisterMessageCallback(kClassID, kOnDidModifyMeshBounds, &OnMeshModified, 0);
    RegisterMessageCallback(kClassID, kOnDidModifyMesh, &OnMeshModified, 0);
    RegisterMessageCallback(kClassID, kOnDidModifyMeshDelete, &OnMeshDelete, 0);
}

void MeshRenderer::CleanupClass()
{
    SetPrimitiveSetupFunction(nullptr);
}

void RegisterMeshRendererClassCallbacks()
{
    RegisterClassCallbacks(MeshRenderer::kClassID, &MeshRenderer::RegisterClass, &MeshRenderer::InitializeClass,
                           nullptr, &MeshRenderer::CleanupClass);
    RegisterClassCallbacks(MeshFilter::kClassID, &MeshFilter::RegisterClass, &MeshFilter::InitializeClass, nullptr,
                           nullptr);
    RegisterLineTrailRendererClassCallbacks();
}
