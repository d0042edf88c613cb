#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/PhysicsModuleInterface.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Meshes/MeshDeviceBuffers.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Renderers/MeshRenderNode.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

#include <algorithm>
#include <limits>

namespace {
// Fill entries of one pass stay on the stack below this many bytes.
constexpr size_t kStackFillBytes = 2000;

int QualityBlendWeights()
{
    const QualitySettings* settings = GetQualitySettings();
    if (!settings || settings->GetLevels().empty())
        return 4;
    const int index = std::clamp(settings->GetCurrentIndex(), 0, int(settings->GetLevels().size()) - 1);
    return settings->GetLevels()[size_t(index)].blendWeights;
}

// The stored quality level and renderer values use 1, 2 and 4; anything else is kept and reaches the kernel
// choice, which copies the stream unskinned.
int BonesPerVertexFor(int quality)
{
    return quality == 0 ? QualityBlendWeights() : quality;
}

int OutputUsage(bool onGpu, const GfxDevice& device)
{
    if (onGpu)
        return kGfxBufferUsageStreamOutput;
    return device.GetRenderer() == kGfxRendererOpenGL ? kGfxBufferUsageStream : kGfxBufferUsageDynamic;
}

struct PassScratch
{
    explicit PassScratch(size_t count) : heap(kMemTempAlloc)
    {
        if (count * sizeof(BufferFillJob) + 15 < kStackFillBytes) {
            entries = stack;
        } else {
            heap.resize_initialized(count);
            entries = heap.data();
        }
    }
    BufferFillJob stack[kStackFillBytes / sizeof(BufferFillJob)];
    dynamic_array<BufferFillJob> heap;
    BufferFillJob* entries = nullptr;
};
} // namespace

bool SkinnedMeshRenderer::GpuSkinningPossible() const
{
    const PlayerSettings* settings = GetPlayerSettings();
    return !GetCloth() && m_GpuSkinning && settings && settings->gpuSkinning && GetGpuCaps().hasGPUSkinning;
}

// The first stream as the kernels read it: position at 0, then float normals and tangents, at most 40 bytes;
// false for anything else (stored meshes may lay their channels out otherwise).
bool SkinnedMeshRenderer::MakeSkinnableJob(SkinJob& job, Mesh& mesh) const
{
    const VertexData& data = mesh.GetVertexData();
    if (!data.IsDataReadable() || !data.HasChannelInForm(kShaderChannelVertex, kChannelFormatFloat, 3))
        return false;
    const ChannelInfo& position = data.GetChannel(kShaderChannelVertex);
    const StreamInfo& stream = data.GetStream(position.stream);
    if (position.stream != 0 || position.offset != 0 || stream.stride == 0 || stream.stride > kSkinLocalVertexBytes - 8)
        return false;
    job.source = data.GetDataPtr() + stream.offset;
    job.sourceStride = job.destinationStride = stream.stride;
    job.vertexCount = int32_t(data.GetVertexCount());
    const auto inFirstStream = [&](int channel, uint32_t dimension) {
        if (!data.HasChannel(channel))
            return false;
        const ChannelInfo& info = data.GetChannel(channel);
        return info.stream == 0 && info.format == kChannelFormatFloat && info.dimension >= dimension &&
               info.offset + 16u <= kSkinLocalVertexBytes && info.offset + info.dimension * 4u <= stream.stride;
    };
    job.hasNormals = inFirstStream(kShaderChannelNormal, 3);
    job.hasTangents = job.hasNormals && inFirstStream(kShaderChannelTangent, 4);
    job.normalOffset = job.hasNormals ? data.GetChannel(kShaderChannelNormal).offset : 0;
    job.tangentOffset = job.hasTangents ? data.GetChannel(kShaderChannelTangent).offset : 0;
    return true;
}

void SkinnedMeshRenderer::PrepareOutputBuffer(GfxDevice& device, int usage, size_t size)
{
    if (!m_OutputBuffer)
        m_OutputBuffer = device.CreateVertexBuffer();
    if (!m_OutputBuffer)
        return;
    if (m_OutputBuffer->GetUsage() != usage || m_OutputBuffer->NeedsRecreation() ||
        m_OutputBuffer->GetBufferSize() != size)
        device.UpdateBuffer(m_OutputBuffer, usage, 0, size, nullptr, 0);
}

SkinJob* SkinnedMeshRenderer::PrepareSkin(uint32_t flags)
{
    m_NeedsSkin = false;
    Mesh* mesh = m_CachedMesh;
    if (!mesh || mesh->GetSubMeshCount() == 0)
        return nullptr;
    MeshGeometryData& geometry = mesh->GetSharedData();
    int bones = int(std::min<size_t>(geometry.bindPoses.size(), size_t(std::numeric_limits<int16_t>::max())));
    const int blends = GetActiveBlendShapeCount();
    bool skin = false;
    bool blend = false;
    bool onGpu = false;
    if (bones > 0) {
        if (!mesh->CheckBoneIndices(bones)) {
            ReportMessage("Bone influences do not match bones.", 0, "", __LINE__, kReportError, GetInstanceID());
            return nullptr;
        }
        const bool hasWeights = !geometry.skin.empty() && geometry.skin.size() >= mesh->GetVertexCount();
        if (hasWeights && (!m_Bones.empty() || !m_SkeletonIndices.empty() || BindToAnimator())) {
            skin = true;
            blend = blends > 0;
            onGpu = blends == 0 && (flags & kSkinMayUseGpu) && GpuSkinningPossible();
        }
    }
    if (!skin) {
        blend = !mesh->GetBlendShapeData().channels.empty();
        bones = 0;
    }
    m_SkinnedChannelMask = mesh->GetVertexData().GetChannelMask();
    SkinJob* job = AllocateSkinJob(bones, blend ? blends : 0);
    if (!job)
        return nullptr;
    job->boneCount = bones;
    job->activeBlendShapeCount = blend ? blends : 0;
    job->onGpu = onGpu;
    if (!MakeSkinnableJob(*job, *mesh)) {
        ReleaseSkinJob(job);
        return nullptr;
    }
    if (skin) {
        job->bonesPerVertex = BonesPerVertexFor(m_Quality);
        job->boneInfluences =
            mesh->GetSkin(job->bonesPerVertex == 1 || job->bonesPerVertex == 2 ? job->bonesPerVertex : 4);
        Transform* root = GetRootBone();
        Matrix4x4f worldToRoot;
        worldToRoot.SetIdentity();
        if (root)
            worldToRoot = root->GetWorldToLocalMatrixNoScale();
        if (UsesAnimator()) {
            const SkeletonSkinningHook hook = GetSkeletonSkinningHook();
            AnimationModuleInterface* animation = GetAnimationModuleInterface();
            auto* request =
                hook && m_Animator && m_SkeletonIndices.size() >= size_t(bones)
                    ? static_cast<SkinMatricesJobData*>(ORBEL_MALLOC(kMemTempJobAlloc, sizeof(SkinMatricesJobData)))
                    : nullptr;
            if (!request) {
                ReleaseSkinJob(job);
                return nullptr;
            }
            *request = SkinMatricesJobData{
                m_Animator, m_SkeletonIndices.data(), m_RootSkeletonIndex, bones, mesh->AcquireSharedData(),
                false,      job->skinMatrices};
            JobTicket* animatorTicket = animation ? animation->GetSkinningJobTicket(*m_Animator) : nullptr;
            const JobTicket after = animatorTicket ? *animatorTicket : JobTicket();
            if (!m_BoneJobTicket.IsEmpty())
                WaitForJobTicket(m_BoneJobTicket);
            SubmitJobAfter(m_BoneJobTicket, hook, request, after);
            if (animatorTicket)
                *animatorTicket = m_BoneJobTicket;
            job->boneJobTicket = m_BoneJobTicket;
        } else if (!CalculateSkinMatrices(worldToRoot, job->skinMatrices, bones)) {
            ReleaseSkinJob(job);
            return nullptr;
        }
    } else if (GetCloth()) {
        // The cloth's particles are the mesh scaled into root space: the reserved slot carries that scale.
        job->scaleUnskinned = true;
        job->skinMatrices[0].SetIdentity();
        if (Transform* root = GetRootBone())
            root->GetWorldScaleMatrix(job->skinMatrices[0]);
    } else {
        job->skinMatrices = nullptr;
    }
    if (blend) {
        for (int i = 0; i < blends; ++i)
            job->blendShapeWeights[i] = m_BlendShapeWeights[size_t(i)];
        job->blendShapes = &mesh->GetBlendShapeData();
    }
    if (flags & kSkinIntoCpuArray) {
        m_ClothVertices.resize_uninitialized(size_t(job->sourceStride) * size_t(job->vertexCount));
        job->destination = m_ClothVertices.data();
    }
    if (!(flags & kSkinLeaveOutputBuffer)) {
        GfxDevice* device = GetGfxDevice();
        const uint64_t size = uint64_t(job->sourceStride) * uint64_t(job->vertexCount);
        if (!device || size > std::numeric_limits<uint32_t>::max()) {
            ReleaseSkinJob(job);
            return nullptr;
        }
        PrepareOutputBuffer(*device, OutputUsage(onGpu, *device), size_t(size));
    }
    return job;
}

void SkinnedMeshRenderer::FinishPendingFill()
{
    if (m_PendingFill == 0)
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->FinishBufferFillJob(m_PendingFill);
    m_PendingFill = 0;
}

void SkinnedMeshRenderer::ScheduleSkin(SkinJob* job, bool isLastGpu, GfxDevice& device, BufferFillJob* fillEntries,
                                       int& fillCount)
{
    FinishPendingFill();
    if (job->onGpu) {
        if (!job->boneJobTicket.IsEmpty())
            WaitForJobTicket(job->boneJobTicket);
        device.UpdateSkinBonePoses(m_GpuSkinning, job->skinMatrices, job->boneCount);
        MeshBuffers buffers;
        m_CachedMesh->GetMeshBuffers(buffers, m_SkinnedChannelMask & kSkinnedStreamsLayout.channelMasks[0]);
        device.SkinOnGpu(buffers.streams[0], job->gpuBoneInfluences, m_GpuSkinning, m_OutputBuffer, job->vertexCount,
                         job->bonesPerVertex, m_SkinnedChannelMask, isLastGpu);
        // Counted where a draw counts its triangles and vertices (only while the statistics record).
        device.GetFrameStats().AddDraw(1, 0, job->vertexCount, job->vertexCount);
        ReleaseSkinJob(job);
        return;
    }
    job->geometry = m_CachedMesh->AcquireSharedData();
    m_PendingFill = device.GetBufferFillJobHandles().Allocate();
    BufferFillJob& entry = fillEntries[fillCount++];
    entry = BufferFillJob();
    entry.handle = m_PendingFill;
    entry.output = &job->fillOutput;
    entry.vertexBuffer = m_OutputBuffer;
    entry.vertexBytes = uint32_t(uint64_t(job->sourceStride) * uint64_t(job->vertexCount));
}

bool SkinnedMeshRenderer::SkinForRendering()
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return false;
    const bool gpuAllowed =
        device->GetRenderer() != kGfxRendererOpenGLCore && device->GetRenderer() != kGfxRendererOpenGLES3x;
    SkinJob* job = PrepareSkin(gpuAllowed ? uint32_t(kSkinMayUseGpu) : 0u);
    if (!job)
        return false;
    if (job->onGpu)
        job->gpuBoneInfluences = m_CachedMesh->GetSkinBuffer(job->bonesPerVertex);
    BufferFillJob entry;
    int count = 0;
    ScheduleSkin(job, gpuAllowed, *device, &entry, count);
    if (count > 0) {
        device->QueueBufferFillJobs(&SkinJobEntry, &entry, count);
        m_CachedMesh->SetSkinningFence(device->GetBufferFillJobFence(m_PendingFill));
    }
    return true;
}

void SkinnedMeshRenderer::UpdateAllSkinnedMeshes(bool clothPass, dynamic_array<SkinnedMeshRenderer*>* out)
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    OwnedListNode<SkinnedMeshRenderer>& head = GetVisibleSkinnedRenderers();
    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    dynamic_array<SkinJob*> jobs(kMemTempAlloc);
    const SkinJob* lastGpu = nullptr;
    // The cloth pass also takes the invisible cloth renderers that update when offscreen, after the visible ones.
    dynamic_array<SkinnedMeshRenderer*> candidates(kMemTempAlloc);
    for (OwnedListNode<SkinnedMeshRenderer>* node = head.next; node != &head; node = node->next)
        candidates.push_back(node->owner);
    OwnedListNode<SkinnedMeshRenderer>& cloths = GetClothRenderers();
    for (OwnedListNode<SkinnedMeshRenderer>* node = cloths.next; clothPass && node != &cloths; node = node->next) {
        SkinnedMeshRenderer* renderer = node->owner;
        const GameObject* gameObject = renderer->GetGameObjectPtr();
        if (!renderer->m_VisibleNode.IsLinked() && renderer->m_UpdateWhenOffscreen && renderer->GetEnabled() &&
            gameObject && gameObject->IsActive())
            candidates.push_back(renderer);
    }
    for (SkinnedMeshRenderer* candidate : candidates) {
        SkinnedMeshRenderer& renderer = *candidate;
        const bool hasCloth = renderer.GetCloth() != nullptr;
        if (hasCloth != clothPass)
            continue;
        SkinJob* job = renderer.PrepareSkin(clothPass ? uint32_t(kSkinIntoCpuArray) : uint32_t(kSkinMayUseGpu));
        if (!job)
            continue;
        if (job->onGpu) {
            job->gpuBoneInfluences = renderer.m_CachedMesh->GetSkinBuffer(job->bonesPerVertex);
            lastGpu = job;
        }
        job->freeAfterRun = !hasCloth;
        renderers.push_back(&renderer);
        jobs.push_back(job);
    }
    if (out)
        out->insert(out->end(), renderers.begin(), renderers.end());
    if (clothPass) {
        RunClothJobs(renderers, jobs);
        return;
    }
    if (jobs.empty())
        return;
    PassScratch scratch(jobs.size());
    int fillCount = 0;
    for (size_t i = 0; i < jobs.size(); ++i)
        renderers[i]->ScheduleSkin(jobs[i], jobs[i] == lastGpu, *device, scratch.entries, fillCount);
    if (fillCount == 0)
        return;
    device->QueueBufferFillJobs(&SkinJobEntry, scratch.entries, fillCount);
    // The derived skins of each mesh stay until its job has read them.
    for (SkinnedMeshRenderer* renderer : renderers)
        if (renderer->m_PendingFill != 0 && renderer->m_CachedMesh)
            renderer->m_CachedMesh->SetSkinningFence(device->GetBufferFillJobFence(renderer->m_PendingFill));
}

// Skins each cloth renderer into its CPU array and hands the result to its cloth, which keeps the array as the
// output of its write-back.
void SkinnedMeshRenderer::RunClothJobs(const dynamic_array<SkinnedMeshRenderer*>& renderers,
                                       const dynamic_array<SkinJob*>& jobs)
{
    PhysicsModuleInterface* physics = GetPhysicsModuleInterface();
    for (size_t i = 0; i < jobs.size(); ++i) {
        SkinJob& job = *jobs[i];
        RunSkinJob(job);
        Component* cloth = renderers[i]->GetCloth();
        uint8_t* destination = job.destination;
        if (physics && cloth && destination)
            physics->WriteClothVertices(*cloth, destination, job.hasNormals ? destination + job.normalOffset : nullptr,
                                        job.hasTangents ? destination + job.tangentOffset : nullptr,
                                        job.destinationStride, false);
        ReleaseSkinJob(&job);
    }
}

bool SkinnedMeshRenderer::EnsureSkinCurrentForDrawing()
{
    if (m_NeedsSkin || !m_OutputBuffer || m_OutputBuffer->NeedsRecreation())
        return SkinForRendering();
    return true;
}

// The skin replaces the first stream only: the others and the indices are drawn from the mesh's own buffers, which
// a mesh made or edited at run time has not filled yet (a loaded one has).
void SkinnedMeshRenderer::UploadCachedMeshIfEdited()
{
    if (m_CachedMesh->GetChangeFlags() & (kMeshVerticesDirty | kMeshIndicesDirty))
        m_CachedMesh->UploadDeviceBuffers();
}

int SkinnedMeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, int32_t callerValueA, int32_t callerValueB, int tagID)
{
    if (!m_CachedMesh)
        return -1;
    UploadCachedMeshIfEdited();
    if (!EnsureSkinCurrentForDrawing())
        return -1;
    FinishPendingFill();
    const int index = queue.AddRenderer(*this, callerValueA, callerValueB, tagID);
    RenderNode& node = queue.GetNode(index);
    node.batchKind = kRendererSkinnedMesh;
    AttachMeshRenderNodeData(queue, index, *m_CachedMesh, nullptr, GetInstanceID(), m_OutputBuffer);
    return index;
}

void SkinnedMeshRenderer::Render(int subsetIndex, const ShaderChannelMap* channels, ShaderPassContext&)
{
    if (!m_CachedMesh)
        return;
    UploadCachedMeshIfEdited();
    if (!EnsureSkinCurrentForDrawing())
        return;
    GfxDevice* device = GetGfxDevice();
    if (device && m_PropertyBlock)
        device->SetPerDrawPropertiesCopied(*m_PropertyBlock);
    FinishPendingFill();
    const int count = m_CachedMesh->GetSubMeshCount();
    if (count == 0)
        return;
    MeshRenderNodeData data;
    data.Init(*m_CachedMesh, nullptr, GetInstanceID(), m_OutputBuffer);
    data.Draw(PassChannelsOrMask(channels, m_CachedMesh->GetVertexData().GetChannelMask()),
              std::clamp(subsetIndex, 0, count - 1));
    data.Release();
}

SkinningState* SkinnedMeshRenderer::CaptureSkinningState(const Matrix4x4f& matrix)
{
    Mesh* mesh = m_CachedMesh;
    if (!mesh)
        return nullptr;
    MeshGeometryData& geometry = mesh->GetSharedData();
    const int bones = int(std::min<size_t>(geometry.bindPoses.size(), size_t(std::numeric_limits<int16_t>::max())));
    const uint32_t vertexCount = mesh->GetVertexCount();
    if (bones == 0 || geometry.skin.empty() || geometry.skin.size() < vertexCount || !mesh->CheckBoneIndices(bones))
        return nullptr;
    const int bonesPerVertex = BonesPerVertexFor(m_Quality);
    const int kept = bonesPerVertex == 1 || bonesPerVertex == 2 ? bonesPerVertex : 4;
    auto* state = new SkinningState();
    state->m_Matrices.resize_uninitialized(size_t(bones));
    if (!CalculateSkinMatrices(matrix, state->m_Matrices.data(), bones)) {
        delete state;
        return nullptr;
    }
    state->m_BonesPerVertex = bonesPerVertex;
    state->m_Influences = static_cast<const uint8_t*>(mesh->GetSkin(kept));
    state->m_InfluenceSize = kept == 1 ? sizeof(int32_t) : kept == 2 ? sizeof(BoneInfluence2) : sizeof(BoneInfluence);
    state->m_VertexCount = state->m_Influences ? vertexCount : 0;
    state->m_Geometry = mesh->AcquireSharedData();
    return state;
}

void SkinningState::ComputeSkinMatrix(uint32_t vertex, Matrix4x4f& out) const
{
    if (vertex >= m_VertexCount) {
        out.SetIdentity();
        return;
    }
    BlendSkinMatrices(out, m_BonesPerVertex, m_Matrices.data(), m_Influences + size_t(vertex) * m_InfluenceSize);
}

void SkinningState::Release(SkinningState* state)
{
    if (!state)
        return;
    if (state->m_Geometry)
        state->m_Geometry->Release();
    delete state;
}

void SkinnedMeshRenderer::BakeMesh(Mesh& target)
{
    Mesh* source = m_CachedMesh;
    if (!source)
        return;
    const PPtr<Transform> rootBone = m_RootBone;
    m_RootBone = PPtr<Transform>();
    SkinJob* job = PrepareSkin(kSkinLeaveOutputBuffer);
    if (!job) {
        m_RootBone = rootBone;
        return;
    }
    if (target.UnshareMeshData()) {
        MeshGeometryData& to = target.GetSharedData();
        to.skin.clear_dealloc();
        to.skin1.clear_dealloc();
        to.skin2.clear_dealloc();
        to.bindPoses.clear_dealloc();
        const VertexData& from = source->GetVertexData();
        VertexData& vertices = target.GetVertexData();
        const uint32_t mask = from.GetChannelMask();
        if (vertices.Resize(from.GetVertexCount(), mask, vertices.GetChannelMask() & ~mask, from.GetStreamsLayout(),
                            from.GetChannelFormats()) &&
            vertices.IsDataReadable() && vertices.GetStream(0).stride == uint32_t(job->sourceStride)) {
            job->destination = vertices.GetDataPtr() + vertices.GetStream(0).offset;
            job->freeAfterRun = false;
            RunSkinJob(*job);
            CopyVertexDataChannels(from.GetVertexCount(), mask & ~from.GetStream(0).channelMask, from, vertices);
        }
        to.indexBuffer = source->GetSharedData().indexBuffer;
        to.subMeshes = source->GetSharedData().subMeshes;
        target.SetChangeFlags((target.GetChangeFlags() & ~uint32_t(kMeshColorsSwizzled)) |
                              (source->GetChangeFlags() & kMeshColorsSwizzled));
        target.SetChannelsDirty(1u << kShaderChannelVertex, true);
        Transform* own = GetGameObjectPtr() ? GetGameObjectPtr()->QueryTransform() : nullptr;
        const int count = int(source->GetSharedData().bindPoses.size());
        if (own && count > 0) {
            ScratchBoneMatrices matrices(count);
            MinMaxBounds box;
            if (GetBoneMatricesRelativeToRoot(own->GetWorldToLocalMatrixNoScale(), matrices.Get(), count) &&
                CalculateBoneBounds(matrices.Get(), count, box))
                target.SetLocalAABBWithoutNotification(box.ToAABB());
        }
    }
    ReleaseSkinJob(job);
    m_RootBone = rootBone;
}

void PrepareSkinnedMeshesForFrame()
{
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
}
