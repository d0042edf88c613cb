#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/UI/CanvasBatch.h"
#include "Runtime/UI/CanvasRenderData.h"

#include <cstdint>

class Camera;
class CanvasBatchIntermediateRenderer;
class CanvasRenderer;
class Material;
class RectTransform;

// Render modes of a canvas.
enum CanvasRenderMode : int
{
    kCanvasScreenSpaceOverlay = 0,
    kCanvasScreenSpaceCamera = 1,
    kCanvasWorldSpace = 2,
};

// The root of the user-interface batching (class ID 223). Every CanvasRenderer draws through the nearest canvas
// above it; a canvas below another one is nested and takes the root's mode, camera, scale and display, and its
// parent's sorting unless it overrides sorting.
class Canvas : public Behaviour
{
public:
    static constexpr int kClassID = 223;

    Canvas(int label, ObjectCreationMode mode);
    ~Canvas() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void PrepareForDeletion() override;
    // Still listed by the manager, another canvas or a renderer, or holding elements or pending renderers.
    bool IsLinked() const;

    static void RegisterClass();
    // Message handlers and the CanvasManager ("Renderer").
    static void InitializeClass();
    static void CleanupClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Effective values (from the root, or from the nearest sorting root).
    int GetRenderMode() const;
    void SetRenderMode(int mode);
    Canvas* GetRootCanvas();
    const Canvas* GetRootCanvas() const;
    bool IsRootCanvas() const { return m_ParentCanvas == nullptr; }
    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    float GetScaleFactor() const;
    void SetScaleFactor(float scale);
    float GetReferencePixelsPerUnit() const;
    void SetReferencePixelsPerUnit(float value);
    bool GetPixelPerfect() const;
    void SetPixelPerfect(bool value);
    bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
    void SetOverridePixelPerfect(bool value) { m_OverridePixelPerfect = value; }
    float GetPlaneDistance() const { return m_PlaneDistance; }
    void SetPlaneDistance(float distance);
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    void SetOverrideSorting(bool value);
    int GetSortingOrder() const;
    void SetSortingOrder(int order);
    int GetSortingLayerID() const;
    void SetSortingLayerID(int id);
    // The name of the stored layer (not the effective one); setting looks the ID up and sets it.
    EngineString GetSortingLayerName() const;
    void SetSortingLayerName(const EngineString& name);
    int GetSortingLayerValue() const;
    int GetCachedSortingLayerValue() const { return m_CachedSortingLayerValue; }
    int GetTargetDisplay() const;
    void SetTargetDisplay(int display);
    float GetSortingGridNormalizedSize() const;
    void SetSortingGridNormalizedSize(float value);
    Camera* GetWorldCamera() const;
    void SetWorldCamera(Camera* camera);
    Rectf GetPixelRect() const;
    bool GetReceivesEvents() const { return m_ReceivesEvents; }
    // The stored mode of this canvas, whatever its root says.
    int GetStoredRenderMode() const { return m_RenderMode; }

    // The material every canvas renderer may fall back on: made on first use from "UI/Default" (or the error
    // shader), kept for the run; null when neither shader exists.
    static Material* GetDefaultCanvasMaterial();

    // World-to-local matrix of the root canvas's transform.
    Matrix4x4f GetCanvasMatrix() const;
    float GetInheritedAlpha() const;
    void MarkBoundsDirty();
    void UpdateCanvasRectTransform(bool force);
    // Root canvases in camera mode: position and rotation in front of the camera, unless the canvas holds the
    // camera. Returns the change mask (position and rotation bits); sends no notification.
    int PlaceInFrontOfCamera();
    void FindParentCanvas();
    bool IsInManager() const { return m_InManager; }

    // The element list: walk, registration and depth numbering.
    void RebuildRenderData();
    CanvasRenderData& GetRenderData() { return m_RenderData; }
    const dynamic_array<Canvas*>& GetChildCanvases() const { return m_ChildCanvases; }
    float GetHierarchyOrder() const { return m_HierarchyOrder; }
    void SetDirty(uint16_t bits) { m_RenderData.SetDirty(bits); }
    // Renderers with pending changes (each listed once).
    dynamic_array<CanvasRenderer*>& GetPendingRenderers() { return m_PendingRenderers; }

    // Batching: the per-frame update of this canvas and its nested canvases, and what it leaves for drawing.
    void UpdateBatches(bool force);
    CanvasBatchData& GetBatchData() { return m_BatchData; }
    // Waits for the batch jobs and the fill job, so that the batch data and buffers may be read.
    void CompleteBatchJobs();
    // Batching scheduled new batches and buffers: renderers emitted from the old ones draw nothing.
    void OnBatchesRebuilt() { ++m_BatchData.generation; }
    // Property sheets, fill job and buffers go; dirty bits 2 and 4 are set when asked.
    void ReleaseBatchResources(bool setDirty = true);
    int GetSortingGridCellSize() const;
    // Buffers of at least these many canvas vertices and 16-bit indices; they never shrink.
    void EnsureCanvasBuffers(int vertexCount, int indexCount);
    // Canvas space: this canvas's batch bounds united with its nested canvases'.
    const MinMaxBounds& GetContentBounds();

    // Drawing.
    Matrix4x4f GetRootLocalToWorld() const;
    Matrix4x4f GetOverlayProjection();
    void DrawOverlay();
    // Hands every batch to the camera (the global list without one) as a temporary renderer numbered by the
    // counter; a camera not active and enabled gets nothing unless the check is skipped.
    void EmitBatchesForCamera(Camera* camera, uint16_t& counter, bool skipEnabledCheck);
    void EmitBatch(const CanvasBatch& batch, Camera* camera, int order, const Matrix4x4f& matrix, int layer);
    // The temporary renderers made for this canvas this frame (an intrusive list through the renderers).
    CanvasBatchIntermediateRenderer*& GetIntermediateRendererList() { return m_IntermediateRenderers; }

    void OnTransformChanged(int mask);
    void OnCanvasHierarchyChanged();

private:
    friend class CanvasManager;
    void AppendToParent(Canvas& parent);
    void RemoveFromParent();
    void RefreshSortingLayerValue();
    void NumberDepths(int& counter);
    void AppendMarker(Canvas& nested);
    void BroadcastHierarchyChanged();
    // Undoes every link with other canvases and the manager, touching no game object.
    void Detach();
    void BroadcastDimensionsChanged();
    void DrawOverlayBatch(const CanvasBatch& batch);
    // The batch update of this canvas alone.
    void UpdateOwnBatches(bool force);
    // Walks of this canvas and its nested canvases, without recursion: nesting follows the hierarchy, which can be
    // deeper than the call stack (definitions in CanvasNestWalk.h).
    template <typename Enter> void WalkNest(Enter enter);
    template <typename Enter, typename BatchFunction> void WalkBatchesInDrawOrder(Enter enter, BatchFunction drawBatch);

    int m_RenderMode = kCanvasWorldSpace;
    PPtr<Camera> m_Camera;
    float m_PlaneDistance = 100;
    bool m_PixelPerfect = false;
    bool m_ReceivesEvents = true;
    bool m_OverrideSorting = false;
    bool m_OverridePixelPerfect = false;
    float m_SortingBucketNormalizedSize = 0;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int8_t m_TargetDisplay = 0;

    Matrix4x4f m_OverlayMatrix = IdentityMatrix4x4();
    CanvasRenderData m_RenderData;
    CanvasBatchData m_BatchData;
    Canvas* m_ParentCanvas = nullptr;
    float m_HierarchyOrder = 0;
    float m_ScaleFactor = 1;
    float m_ReferencePixelsPerUnit = 100;
    bool m_BoundsDirty = true;
    bool m_NeedsRectUpdate = false;
    bool m_InManager = false;
    int16_t m_CachedSortingLayerValue = 0;
    MinMaxBounds m_CachedBounds;
    dynamic_array<Canvas*> m_ChildCanvases;
    dynamic_array<CanvasRenderer*> m_PendingRenderers;
    CanvasBatchIntermediateRenderer* m_IntermediateRenderers = nullptr;
};

// The sorting value of a canvas's temporary renderers: (layer value + 32768) x 65536 + (order + 32768), both taken
// as signed 16-bit numbers.
uint32_t GetCanvasSortingValue(int sortingLayerValue, int sortingOrder);

template <typename TransferFunction> void Canvas::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_Camera, "m_Camera", 0x800);
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    transfer.Transfer(m_SortingBucketNormalizedSize, "m_SortingBucketNormalizedSize");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", 1);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", 1);
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", 1);
}
