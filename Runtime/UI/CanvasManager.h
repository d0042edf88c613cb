#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

class Camera;
class Canvas;
class CanvasRenderer;

// The process-wide record of the canvases: the root list (canvases without a parent canvas or overriding sorting,
// in drawing order) and, kept inside each canvas, its renderers with pending changes.
class CanvasManager
{
public:
    // Overlays go before the first root of a greater sorting order; every other canvas goes last.
    void AddRootCanvas(Canvas& canvas);
    void RemoveRootCanvas(Canvas& canvas);
    void SortRootCanvases();
    // The canvas's index in the root list, the list's length when absent.
    int GetRenderOrder(const Canvas& canvas) const;
    bool IsRootListed(const Canvas& canvas) const;
    // Element-list rebuild on every root canvas and every canvas nested in one.
    void MarkAllForRebuild();
    const dynamic_array<Canvas*>& GetRootCanvases() const { return m_RootCanvases; }

    // Nothing for a null canvas or one whose game object is missing or inactive.
    static void AddDirtyRenderer(Canvas* canvas, CanvasRenderer& renderer);
    static void RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer& renderer);
    // Every queued renderer copies its pending state into its elements; the queue empties.
    static void SyncDirtyRenderers(Canvas& canvas);
    static void ForgetCanvas(Canvas& canvas);

    // The frame slots, in frame order: layout of screen-space roots (early and after LateUpdate), camera canvases
    // placed in front of their cameras, scripts told and batches rebuilt, world-space and camera canvases handed
    // to the cameras, overlays of a display drawn after its cameras.
    void UpdateCanvasRectTransforms();
    void PlaceCameraCanvases();
    // Scripts hear willRenderCanvases, then every root canvas updates its batches.
    void WillRenderCanvases();
    void EmitWorldSpaceCanvases();
    void EmitScreenSpaceCameraCanvases();
    void DrawOverlayCanvases(int display);
    // A camera rendered on a script's request: every world-space canvas and the camera canvases of that camera,
    // whether or not the camera is enabled.
    void EmitCanvasesForCamera(Camera& camera);

private:
    dynamic_array<Canvas*> m_RootCanvases;
};

// The player-loop hooks of the canvas slots and the camera callback of script-requested renders.
void InstallCanvasFrameHooks();
void RemoveCanvasFrameHooks();

// Made by Canvas's class initialisation, null before and after.
CanvasManager* GetCanvasManager();
void CreateCanvasManager();
void DestroyCanvasManager();
