#pragma once

#include "Runtime/Foundation/Jobs/JobTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinJob.h"
#include "Runtime/Objects/OwnedListNode.h"
#include "Runtime/Renderers/Renderer.h"

#include <cstdint>

class Animator;
class CustomBindingHandler;
class GfxDevice;
class GpuSkinningInfo;

// Bone matrices for one computation: on the stack while count x 64 + 15 stays below 2000 bytes, else from
// "TempAlloc".
class ScratchBoneMatrices
{
public:
    static constexpr size_t kStackBytes = 2000;
    explicit ScratchBoneMatrices(int count) : m_Heap(kMemTempAlloc)
    {
        const size_t n = size_t(count > 0 ? count : 0);
        if (n * sizeof(Matrix4x4f) + 15 < kStackBytes) {
            m_Data = m_Stack;
        } else {
            m_Heap.resize_uninitialized(n);
            m_Data = m_Heap.data();
        }
    }
    Matrix4x4f* Get() { return m_Data; }
    bool IsOnStack() const { return m_Data == m_Stack; }

private:
    Matrix4x4f m_Stack[kStackBytes / sizeof(Matrix4x4f)];
    dynamic_array<Matrix4x4f> m_Heap;
    Matrix4x4f* m_Data = nullptr;
};

// A renderer's pose for reading skinned vertices on the CPU, off the main thread: its skin matrices premultiplied
// by a given matrix and the mesh's bone weights for the chosen bones per vertex. The mesh's geometry is held, so the
// weights stay alive until Release.
class SkinningState
{
public:
    // The vertex's skin matrix; the unskinned vertex (identity) when vertex is not below GetVertexCount.
    void ComputeSkinMatrix(uint32_t vertex, Matrix4x4f& out) const;
    // The vertices that have bone weights.
    uint32_t GetVertexCount() const { return m_VertexCount; }
    // Frees the state and drops its reference to the mesh's geometry; null is ignored.
    static void Release(SkinningState* state);

private:
    friend class SkinnedMeshRenderer;
    SkinningState() : m_Matrices(kMemTempAlloc) {}
    int m_BonesPerVertex = 0;
    const uint8_t* m_Influences = nullptr;
    size_t m_InfluenceSize = 0;
    uint32_t m_VertexCount = 0;
    MeshGeometryData* m_Geometry = nullptr;
    dynamic_array<Matrix4x4f> m_Matrices;
};

// Bits of SkinnedMeshRenderer::PrepareSkin.
enum SkinPrepareFlags : uint32_t
{
    kSkinLeaveOutputBuffer = 1,
    kSkinIntoCpuArray = 2,
    kSkinMayUseGpu = 8,
};

// Draws its mesh deformed by bones and blend shapes (class ID 137, renderer type 2). The bones are transforms, or,
// when it has none, the skeleton of the nearest Animator above it, found through the mesh's bone name hashes. Each
// frame the visible ones are skinned into their own output buffers, which their render nodes draw in place of the
// mesh's first stream.
class SkinnedMeshRenderer : public Renderer
{
public:
    static constexpr int kClassID = 137;
    static constexpr int kStoredVersion = 2;

    SkinnedMeshRenderer(int label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;

    void PrepareForDeletion() override;
    void AwakeAfterLoad(int mode) override;
    void Reset() override;
    int GetClassIDVirtual() const override { return kClassID; }
    void Deactivate(DeactivateOperation operation) override;
    void UpdateSceneRegistration() override;

    // Render node source operations.
    void Render(int subsetIndex, const ShaderChannelMap* channels, ShaderPassContext& context) override;
    int AddAsRenderNode(RenderNodeQueue& queue, int32_t callerValueA, int32_t callerValueB, int tagID) override;
    void UpdateTransformInfo() override;

    virtual void HandleBecameVisible();
    virtual void HandleBecameInvisible();

    // The mesh.
    Mesh* GetMesh() const { return m_Mesh; }
    void SetMesh(Mesh* mesh);
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    void UpdateCachedMesh();
    void OnMeshDeleted();

    // Bones.
    const dynamic_array<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetBones(const dynamic_array<PPtr<Transform>>& bones);
    PPtr<Transform> GetRootBoneReference() const { return m_RootBone; }
    void SetRootBoneReference(PPtr<Transform> root) { m_RootBone = root; }
    // The root bone when it exists (no load), else the renderer's own placement.
    Transform* GetRootBone() const;
    bool BindToAnimator();
    void UnbindAnimator();
    bool IsBoundToAnimator() const { return m_Animator != nullptr; }
    const dynamic_array<uint16_t>& GetSkeletonIndices() const { return m_SkeletonIndices; }

    // Settings.
    int GetQuality() const { return m_Quality; }
    void SetQuality(int quality) { m_Quality = quality; }
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetUpdateWhenOffscreen(bool value);

    // Blend-shape weights, one per channel of the mesh.
    float GetBlendShapeWeight(int index) const;
    void SetBlendShapeWeight(int index, float value);
    int GetActiveBlendShapeCount() const;
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }

    // Bounds.
    AABB GetLocalBounds();
    void SetLocalBounds(const AABB& bounds);
    const AABB& GetStoredBounds() const { return m_AABB; }
    bool IsStoredBoundsDirty() const { return m_DirtyAABB; }

    // Matrices and bounds helpers; false when no bone exists.
    bool GetBoneWorldMatrices(Matrix4x4f* out, int count);
    bool GetBoneMatricesRelativeToRoot(const Matrix4x4f& worldToRoot, Matrix4x4f* out, int count);
    bool CalculateSkinMatrices(const Matrix4x4f& worldToRoot, Matrix4x4f* out, int count);
    bool CalculateBoneBounds(const Matrix4x4f* matrices, int count, MinMaxBounds& out);
    bool CalculateRootLocalBounds(MinMaxBounds& out);
    // The current pose as a CPU skinning state whose matrices are premultiplied by matrix (main thread only).
    // Null when the mesh has no bones or no bone weights, when the weights name bones the mesh lacks or cover fewer
    // vertices than it has, or when no bone exists.
    SkinningState* CaptureSkinningState(const Matrix4x4f& matrix);

    // Skinning.
    SkinJob* PrepareSkin(uint32_t flags);
    void ScheduleSkin(SkinJob* job, bool isLastGpu, GfxDevice& device, BufferFillJob* fillEntries, int& fillCount);
    bool SkinForRendering();
    bool GpuSkinningPossible() const;
    GfxBuffer* GetOutputBuffer() const { return m_OutputBuffer; }
    bool IsVisibleForSkinning() const { return m_Visible; }
    bool NeedsSkin() const { return m_NeedsSkin; }
    // The per-frame pass over the visible skinned renderers: those without a cloth in the frame's pass, those with
    // one in the cloth pass, which skins into their CPU arrays and hands each result to its cloth. The renderers
    // prepared are appended to out when it is given.
    static void UpdateAllSkinnedMeshes(bool clothPass = false, dynamic_array<SkinnedMeshRenderer*>* out = nullptr);
    // Cloth: the renderer's cloth (null when none drives it), the CPU array the cloth pass skins into, an at-once
    // skinning for a cloth whose mesh changed, and the copy of the CPU arrays into the output buffers after the
    // cloth simulation (the renderers' bounds become their cloths').
    Component* GetCloth() const;
    void SetCloth(Component* cloth);
    void SetClothBounds(const AABB& worldBounds);
    const dynamic_array<uint8_t>& GetClothVertices() const { return m_ClothVertices; }
    void UpdateClothSkin();
    static void FinishClothSkinning(const dynamic_array<SkinnedMeshRenderer*>& renderers);
    // Installs (or withdraws) the table through which cloths reach their renderers.
    static void InstallClothRendererCalls(bool install);
    // The renderers that may need skinning this frame: visible, enabled and active.
    static OwnedListNode<SkinnedMeshRenderer>& GetVisibleSkinnedRenderers();
    // The renderers that carry a cloth. Those of them that update when offscreen join the cloth pass while
    // invisible too: their cloth goes on simulating and its bounds stay current.
    static OwnedListNode<SkinnedMeshRenderer>& GetClothRenderers();

    // Writes the skinned mesh, as the renderer's own transform sees it, into target; nothing without a mesh.
    void BakeMesh(Mesh& target);

    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Meta flags of the stored fields.
    static constexpr uint32_t kSettingMetaFlags = 2048;

private:
    void UpdateVisibleSkinList();
    static void RunClothJobs(const dynamic_array<SkinnedMeshRenderer*>& renderers, const dynamic_array<SkinJob*>& jobs);
    void FinishPendingFill();
    bool UsesAnimator() const;
    bool EnsureSkinCurrentForDrawing();
    void UploadCachedMeshIfEdited();
    bool MakeSkinnableJob(SkinJob& job, Mesh& mesh) const;
    void PrepareOutputBuffer(GfxDevice& device, int usage, size_t size);
    static void OnAnimatorEvent(void* userData, Object* object, ObjectEventKind kind);

    JobTicket m_BoneJobTicket;
    uint32_t m_PendingFill = 0;
    PPtr<Mesh> m_Mesh;
    Mesh* m_CachedMesh = nullptr;
    dynamic_array<PPtr<Transform>> m_Bones;
    PPtr<Transform> m_RootBone;
    dynamic_array<uint16_t> m_SkeletonIndices;
    int32_t m_RootSkeletonIndex = 0;
    Animator* m_Animator = nullptr;
    Object* m_AnimatorObject = nullptr;
    int32_t m_BlendShapeChannelCount = 0;
    dynamic_array<float> m_BlendShapeWeights;
    AABB m_AABB;
    int32_t m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    bool m_DirtyAABB = true;
    bool m_Visible = false;
    GfxBuffer* m_OutputBuffer = nullptr;
    uint32_t m_SkinnedChannelMask = 0;
    bool m_NeedsSkin = false;
    GpuSkinningInfo* m_GpuSkinning = nullptr;
    // By instance ID: a destroyed cloth then reads as none.
    int m_ClothInstanceID = 0;
    AABB m_ClothBounds;
    bool m_HasClothBounds = false;
    dynamic_array<uint8_t> m_ClothVertices;
    OwnedListNode<Object> m_MeshUserNode{nullptr, nullptr, this};
    OwnedListNode<SkinnedMeshRenderer> m_VisibleNode{nullptr, nullptr, this};
    // In the list of renderers that carry a cloth while they do.
    OwnedListNode<SkinnedMeshRenderer> m_ClothNode{nullptr, nullptr, this};
};

// A reference to a skinned renderer is stored under this type name whether or not the program registers the class.
template <> struct SerializeTraits<PPtr<SkinnedMeshRenderer>>
{
    static EngineString GetTypeString() { return EngineString("PPtr<SkinnedMeshRenderer>"); }
    static constexpr bool kMayHoldReferences = true;
    static constexpr bool kIsReference = true;
    template <typename TransferFunction>
    static void Transfer(PPtr<SkinnedMeshRenderer>& data, TransferFunction& transfer)
    {
        int instanceID = data.GetInstanceID();
        transfer.TransferPPtr(instanceID);
        data.SetInstanceID(instanceID);
    }
};

// Starts the skinning of every visible skinned mesh for this frame: the player loop calls it after the renderers'
// scene registrations while the device is valid.
void PrepareSkinnedMeshesForFrame();

// The blend-shape weight binding: "blendShape.<channel>" attributes by CRC-32 of the channel name, and the stored
// paths "m_BlendShapeWeights.Array.data[<n>]" to attributes and back.
EngineString BlendShapeAttributeForSerializedPath(Object& target, const char* path);
EngineString SerializedPathForBlendShapeChannel(int channel);

void RegisterSkinnedMeshRendererClassCallbacks();
// The animation seams and the blend-shape weight handler: installed with the class, withdrawn at its clean-up.
void InitializeSkinnedMeshBindings();
void CleanupSkinnedMeshBindings();
// The handler of animated blend-shape weights (binding kind 20 of class 137).
CustomBindingHandler& GetBlendShapeWeightBinding();
// The "OrbelEngine.SkinnedMeshRenderer" internal calls.
void RegisterSkinnedMeshRendererScriptBindings();

template <typename TransferFunction> void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    transfer.Transfer(m_Quality, "m_Quality", kSettingMetaFlags);
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen", kSettingMetaFlags);
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones", kHiddenMetaFlags);
    transfer.Align();
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    transfer.Transfer(m_RootBone, "m_RootBone");
    transfer.Transfer(m_AABB, "m_AABB");
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", kHiddenMetaFlags);
    transfer.Align();
}
