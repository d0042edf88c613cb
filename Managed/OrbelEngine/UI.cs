using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    public enum RenderMode
    {
        ScreenSpaceOverlay = 0,
        ScreenSpaceCamera = 1,
        WorldSpace = 2,
    }

    // The root of a user-interface hierarchy: how its content reaches the screen and in which order.
    public sealed class Canvas : Behaviour
    {
        public delegate void WillRenderCanvases();
        // Raised once a frame before the canvases rebuild their batches: the last moment to change their elements.
        public static event WillRenderCanvases willRenderCanvases;

        // Called by the engine; an exception goes back to it, which logs it and goes on batching.
        static void SendWillRenderCanvases()
        {
            WillRenderCanvases handlers = willRenderCanvases;
            if (handlers != null)
                handlers();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Material GetDefaultCanvasMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Material GetDefaultCanvasTextMaterial();

        public extern RenderMode renderMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool isRootCanvas { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Canvas rootCanvas { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float scaleFactor
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int sortingOrder
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int renderOrder { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Camera worldCamera
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Rect pixelRect
        {
            get
            {
                Rect value;
                INTERNAL_get_pixelRect(out value);
                return value;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_pixelRect(out Rect value);
        public extern float referencePixelsPerUnit
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool overridePixelPerfect
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool pixelPerfect
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float planeDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool overrideSorting
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int targetDisplay
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float sortingGridNormalizedSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int sortingLayerID
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int cachedSortingLayerValue { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string sortingLayerName
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    // One alpha for a whole user-interface sub-hierarchy.
    public sealed class CanvasGroup : Behaviour
    {
        public extern float alpha
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool interactable
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool blocksRaycasts
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool ignoreParentGroups
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    // What one user-interface element draws.
    public sealed class CanvasRenderer : Component
    {
        public void SetColor(Color color) { INTERNAL_CALL_SetColor(this, ref color); }
        public Color GetColor() { Color color; INTERNAL_CALL_GetColor(this, out color); return color; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetColor(CanvasRenderer self, ref Color color);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetColor(CanvasRenderer self, out Color color);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetAlpha();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAlpha(float alpha);

        public void EnableRectClipping(Rect rect) { INTERNAL_CALL_EnableRectClipping(this, ref rect); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_EnableRectClipping(CanvasRenderer self, ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DisableRectClipping();
        public extern bool hasRectClipping { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern bool hasPopInstruction
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int materialCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetMaterial(Material material, int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Material GetMaterial(int index);
        public extern int popMaterialCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPopMaterial(Material material, int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Material GetPopMaterial(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTexture(Texture texture);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetMesh(Mesh mesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear();
        public extern bool cull
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int relativeDepth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int absoluteDepth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool hasMoved { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isMask
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Vertex streams: one list per vertex field, or the vertices a list of indices picks from them.
        public static void SplitUIVertexStreams(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors,
                                                List<Vector2> uv0S, List<Vector2> uv1S, List<Vector3> normals,
                                                List<Vector4> tangents, List<int> indicies)
        {
            SplitUIVertexStreamsInternal(verts, positions, colors, uv0S, uv1S, normals, tangents);
            SplitIndiciesStreamsInternal(verts, indicies);
        }
        public static void CreateUIVertexStream(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors,
                                                List<Vector2> uv0S, List<Vector2> uv1S, List<Vector3> normals,
                                                List<Vector4> tangents, List<int> indicies)
        {
            CreateUIVertexStreamInternal(verts, positions, colors, uv0S, uv1S, normals, tangents, indicies);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SplitUIVertexStreamsInternal(object verts, object positions, object colors, object uv0S,
                                                        object uv1S, object normals, object tangents);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SplitIndiciesStreamsInternal(object verts, object indicies);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void CreateUIVertexStreamInternal(object verts, object positions, object colors, object uv0S,
                                                        object uv1S, object normals, object tangents,
                                                        object indicies);
    }

    // Screen and pixel geometry of user-interface rectangles; every object argument may be null.
    public sealed class RectTransformUtility
    {
        RectTransformUtility() {}

        public static bool RectangleContainsScreenPoint(RectTransform rect, Vector2 screenPoint)
        {
            return RectangleContainsScreenPoint(rect, screenPoint, null);
        }
        public static bool RectangleContainsScreenPoint(RectTransform rect, Vector2 screenPoint, Camera cam)
        {
            return INTERNAL_CALL_RectangleContainsScreenPoint(rect, ref screenPoint, cam);
        }
        public static Vector2 PixelAdjustPoint(Vector2 point, Transform elementTransform, Canvas canvas)
        {
            Vector2 value;
            INTERNAL_CALL_PixelAdjustPoint(ref point, elementTransform, canvas, out value);
            return value;
        }
        public static Rect PixelAdjustRect(RectTransform rectTransform, Canvas canvas)
        {
            Rect value;
            INTERNAL_CALL_PixelAdjustRect(rectTransform, canvas, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_RectangleContainsScreenPoint(RectTransform rect, ref Vector2 screenPoint,
                                                                      Camera cam);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_PixelAdjustPoint(ref Vector2 point, Transform elementTransform,
                                                          Canvas canvas, out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_PixelAdjustRect(RectTransform rectTransform, Canvas canvas, out Rect value);
    }
}
