#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/UI/CanvasRenderData.h"

class Canvas;
class Material;

// The longest material list a renderer keeps; scripts asking for more get this many.
inline constexpr int kMaxCanvasMaterialListSize = 1024;
class Texture;

// Pending-change bits of a canvas renderer: the state the next sync copies into its elements.
enum CanvasRendererDirty : uint16_t
{
    kRendererBoundsDirty = 0x001,
    kRendererMatrixDirty = 0x002,
    kRendererLocalBoundsDirty = 0x004,
    kRendererMaterialsDirty = 0x008,
    kRendererClippingDirty = 0x010,
    kRendererMeshDirty = 0x020,
    kRendererColorDirty = 0x040,
    kRendererAlphaDirty = 0x080,
    kRendererElementIndexDirty = 0x100,
    kRendererCullDirty = 0x200,
    kRendererSyncWhileInactive = 0x400,
    kRendererAltersBatches = 0x800,

    kRendererMeshChange = 0x825,
    kRendererMaterialChange = 0x808,
    kRendererColorChange = 0x840,
    kRendererClipChange = 0x810,
    kRendererCullChange = 0xa00,
    kRendererGroupAlphaChange = 0x880,
    kRendererTransformChange = 0x813,
    kRendererMovedWithCanvas = 0x013,
    kRendererClearChange = 0xc6d,
    kRendererNewElement = 0xbff,
};

// What one user-interface element draws (class ID 222): a mesh, a material per sub-mesh, one texture, a colour
// and an optional clip rectangle, all set by scripts. Changes become dirty bits; the owning canvas copies them
// into the renderer's elements when it syncs.
class CanvasRenderer : public Component
{
public:
    static constexpr int kClassID = 222;

    CanvasRenderer(int label, ObjectCreationMode mode);
    ~CanvasRenderer() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void PrepareForDeletion() override;
    // Holding an element in a canvas or listed in a canvas's pending list.
    bool IsLinked() const { return m_MainHandle.renderData || m_PopHandle.renderData || m_QueuedIn; }
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void WillDestroyComponent() override;

    static void RegisterClass();
    static void InitializeClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer) { Component::Transfer(transfer); }

    void SetMesh(Mesh* mesh);
    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetMaterialCount(int count) { SetListSize(m_Materials, count); }
    void SetPopMaterialCount(int count) { SetListSize(m_PopMaterials, count); }
    int GetMaterialCount() const { return static_cast<int>(m_Materials.size()); }
    int GetPopMaterialCount() const { return static_cast<int>(m_PopMaterials.size()); }
    bool SetMaterial(Material* material, int index) { return SetListEntry(m_Materials, material, index); }
    bool SetPopMaterial(Material* material, int index) { return SetListEntry(m_PopMaterials, material, index); }
    Material* GetMaterial(int index) const { return GetListEntry(m_Materials, index); }
    Material* GetPopMaterial(int index) const { return GetListEntry(m_PopMaterials, index); }
    void SetTexture(Texture* texture);
    void EnableRectClipping(const Rectf& rect);
    void DisableRectClipping();
    bool GetHasRectClipping() const { return m_HasRectClipping; }
    void SetCull(bool cull);
    bool GetCull() const { return m_Cull; }
    void SetHasPopInstruction(bool value);
    bool GetHasPopInstruction() const { return m_HasPopInstruction; }
    void Clear();

    int GetRelativeDepth() const { return m_MainHandle.renderData ? m_MainHandle.elementIndex : -1; }
    int GetAbsoluteDepth() const { return m_MainHandle.renderData ? m_MainHandle.absoluteDepth : -1; }
    bool HasMoved() const { return (m_DirtyFlags & 0x407) != 0; }
    uint16_t GetDirtyFlags() const { return m_DirtyFlags; }
    // The owning canvas; null when there is none or it is gone.
    Canvas* GetCanvas() const;
    const CanvasRendererHandle& GetMainHandle() const { return m_MainHandle; }
    const CanvasRendererHandle& GetPopHandle() const { return m_PopHandle; }
    int GetAddedVertices() const { return m_AddedVertices; }

    // Called by the element walk of `canvas` for the main (or the pop) element.
    void RegisterElement(Canvas& canvas, bool pop);
    // Copies the pending state into the elements; run by CanvasManager::SyncDirtyRenderers.
    void SyncDirtyState();
    void ReleaseElements();
    // Finds the nearest canvas on the game object or above (enabled or not).
    bool FindCanvas();
    void OnTransformChanged(int mask);
    void OnCanvasHierarchyChanged();
    void MarkMovedWithCanvas() { m_MovedWithCanvas = true; }
    void MarkDirty(uint16_t bits);

    // Set while listed in its canvas's pending list.
    Canvas* m_QueuedIn = nullptr;

private:
    void SetListSize(dynamic_array<int32_t>& list, int count);
    bool SetListEntry(dynamic_array<int32_t>& list, Material* material, int index);
    Material* GetListEntry(const dynamic_array<int32_t>& list, int index) const;
    void Queue();
    void UpdateTotals();
    void LeaveCanvas();
    void SetCanvas(Canvas* canvas);
    void SyncInto(CanvasRenderElement& element, CanvasRendererHandle& handle, bool pop);

    ColorRGBAf m_Color{1, 1, 1, 1};
    MeshGeometryData* m_MeshData = nullptr;
    MinMaxBounds m_LocalBounds;
    dynamic_array<SubMesh> m_SubMeshes;
    dynamic_array<int32_t> m_Materials;
    dynamic_array<int32_t> m_PopMaterials;
    int32_t m_Texture = 0;
    float m_TexelSize[2] = {};
    float m_TextureSize[2] = {};
    bool m_IsAlphaTexture = false;
    uint16_t m_DirtyFlags = 0;
    bool m_Cull = false;
    bool m_HasRectClipping = false;
    Rectf m_ClipRect;
    bool m_HasPopInstruction = false;
    // By instance ID: a canvas may go before the renderers that name it.
    int m_CanvasID = 0;
    int32_t m_AddedVertices = 0;
    int32_t m_AddedIndices = 0;
    bool m_MovedWithCanvas = false;
    CanvasRendererHandle m_MainHandle;
    CanvasRendererHandle m_PopHandle;
};
