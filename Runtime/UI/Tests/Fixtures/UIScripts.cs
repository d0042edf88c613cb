using System;
using System.Collections.Generic;
using System.Reflection;
using OrbelEngine;

namespace UITests
{
    // Each call drives the canvas classes through their managed members and answers what the script saw as text;
    // an exception comes back as its type's name.
    public static class UICalls
    {
        // Hundredths by integer arithmetic: the runtime's float formatting needs a native helper library.
        static string F(float value)
        {
            long hundredths = (long)Math.Round(value * 100.0);
            string sign = hundredths < 0 ? "-" : "";
            long magnitude = Math.Abs(hundredths);
            return sign + (magnitude / 100) + "." + (magnitude % 100 + 100).ToString().Substring(1);
        }

        static string C(Color c) { return "(" + F(c.r) + ", " + F(c.g) + ", " + F(c.b) + ", " + F(c.a) + ")"; }

        public static string Renderer(CanvasRenderer renderer)
        {
            Color red; red.r = 1; red.g = 0; red.b = 0; red.a = 1;
            renderer.SetColor(red);
            renderer.SetAlpha(0.5f);
            string seen = C(renderer.GetColor()) + " " + F(renderer.GetAlpha());
            renderer.isMask = true;
            seen += " " + renderer.isMask;
            renderer.materialCount = 2;
            renderer.SetMaterial(Canvas.GetDefaultCanvasMaterial(), 1);
            seen += " " + renderer.materialCount + " " + (renderer.GetMaterial(1) == Canvas.GetDefaultCanvasMaterial());
            renderer.SetMaterial(null, 5);
            renderer.cull = true;
            Rect clip; clip.x = 0; clip.y = 0; clip.width = 10; clip.height = 20;
            renderer.EnableRectClipping(clip);
            renderer.hasPopInstruction = true;
            seen += " " + renderer.cull + " " + renderer.hasRectClipping + " " + renderer.hasPopInstruction;
            seen += " " + renderer.relativeDepth + " " + renderer.absoluteDepth;
            renderer.Clear();
            seen += " " + renderer.materialCount + " " + C(renderer.GetColor());
            return seen;
        }

        public static string Canvases(Canvas top, Canvas nested)
        {
            top.renderMode = RenderMode.ScreenSpaceOverlay;
            top.sortingOrder = 4;
            top.scaleFactor = 0;
            string seen = top.renderMode + " " + top.sortingOrder + " " + (top.scaleFactor == 0.0001f) + " " + top.renderOrder;
            seen += " " + nested.isRootCanvas + " " + (nested.rootCanvas == top) + " " + nested.sortingOrder;
            seen += " " + nested.renderMode;
            return seen;
        }

        // Null arguments answer false, the point or the zero rect; a child of an overlay is snapped and hit.
        public static string Geometry(RectTransform child, Canvas canvas)
        {
            Vector2 point = new Vector2 { x = 1.5f, y = 2.5f };
            Vector2 same = RectTransformUtility.PixelAdjustPoint(point, null, null);
            Rect none = RectTransformUtility.PixelAdjustRect(null, canvas);
            Rect snapped = RectTransformUtility.PixelAdjustRect(child, canvas);
            string seen = RectTransformUtility.RectangleContainsScreenPoint(null, point) + " " + F(same.x) + " " +
                          F(same.y) + " " + F(none.width) + " " + F(snapped.x) + " " + F(snapped.y) + " " +
                          F(snapped.width);
            seen += " " + RectTransformUtility.RectangleContainsScreenPoint(child, new Vector2 { x = 410, y = 320 });
            seen += " " + RectTransformUtility.RectangleContainsScreenPoint(child, new Vector2 { x = 100, y = 100 }, null);
            return seen;
        }

        // A nested canvas that overrides sorting is still not a root; sorting layers go by name both ways.
        public static string Properties(Canvas top, Canvas nested, CanvasGroup group)
        {
            nested.overrideSorting = true;
            string seen = nested.overrideSorting + " " + nested.isRootCanvas + " " + (nested.rootCanvas == top);
            top.sortingLayerName = "Front";
            seen += " " + top.sortingLayerName + " " + top.sortingLayerID + " " + top.cachedSortingLayerValue;
            top.sortingLayerName = "Missing";
            seen += " " + top.sortingLayerName + " " + top.sortingLayerID;
            top.planeDistance = 42;
            top.referencePixelsPerUnit = 50;
            top.overridePixelPerfect = true;
            top.sortingGridNormalizedSize = 3;
            seen += " " + F(top.planeDistance) + " " + F(top.referencePixelsPerUnit) + " " + top.overridePixelPerfect;
            seen += " " + top.sortingGridNormalizedSize + " " + (top.worldCamera == null) + " " + top.targetDisplay;
            group.interactable = false;
            group.blocksRaycasts = false;
            group.ignoreParentGroups = true;
            seen += " " + group.interactable + " " + group.blocksRaycasts + " " + group.ignoreParentGroups;
            return seen;
        }

        static int Version<T>(List<T> list)
        {
            FieldInfo field = typeof(List<T>).GetField("_version", BindingFlags.NonPublic | BindingFlags.Instance);
            return (int)field.GetValue(list);
        }

        static UIVertex Vertex(int i)
        {
            UIVertex v = new UIVertex();
            v.position = new Vector3 { x = i, y = 10 + i, z = 20 + i };
            v.normal = new Vector3 { x = -i, y = 0, z = 1 };
            v.color = new Color32 { r = (byte)(i * 3), g = 2, b = 3, a = 255 };
            v.uv0 = new Vector2 { x = i / 4.0f, y = 1 };
            v.uv1 = new Vector2 { x = 0, y = i / 2.0f };
            v.tangent = new Vector4 { x = 1, y = 0, z = 0, w = -i };
            return v;
        }

        static string Text(UIVertex v)
        {
            return F(v.position.x) + "/" + F(v.position.z) + "/" + F(v.normal.x) + "/" + v.color.r + "/" + F(v.uv0.x) +
                   "/" + F(v.uv1.y) + "/" + F(v.tangent.w);
        }

        // Splits vertices into streams and builds them back by indices; an index past a stream raises and
        // leaves the vertex list as it was.
        public static string Streams()
        {
            var verts = new List<UIVertex>();
            for (int i = 0; i < 6; ++i)
                verts.Add(Vertex(i));
            var positions = new List<Vector3>();
            var colors = new List<Color32>();
            var uv0S = new List<Vector2>();
            var uv1S = new List<Vector2>();
            var normals = new List<Vector3>();
            var tangents = new List<Vector4>();
            var indices = new List<int>();
            int before = Version(indices);
            CanvasRenderer.SplitUIVertexStreams(verts, positions, colors, uv0S, uv1S, normals, tangents, indices);
            string seen = string.Join(",", indices.ToArray()) + " " + (Version(indices) - before) + " " +
                          positions.Count + " " + F(positions[5].y) + " " + colors[4].r + " " + F(uv0S[2].x) + " " +
                          F(uv1S[3].y) + " " + F(normals[1].x) + " " + F(tangents[5].w);

            verts.RemoveRange(4, 2);
            CanvasRenderer.SplitUIVertexStreams(verts, positions, colors, uv0S, uv1S, normals, tangents, indices);
            var quad = new List<int> { 0, 1, 2, 2, 3, 0 };
            var built = new List<UIVertex>();
            CanvasRenderer.CreateUIVertexStream(built, positions, colors, uv0S, uv1S, normals, tangents, quad);
            seen += " " + built.Count + " " + Text(built[3]) + " " + (Text(built[3]) == Text(built[2])) + " " +
                    Text(built[5]);

            quad[4] = 4;
            try
            {
                CanvasRenderer.CreateUIVertexStream(built, positions, colors, uv0S, uv1S, normals, tangents, quad);
                seen += " no exception";
            }
            catch (ArgumentException e)
            {
                seen += " " + e.Message;
            }
            seen += " " + built.Count + " " + Text(built[4]);

            // A longer backing array is kept and only the count follows the vertices.
            var roomy = new List<Vector3>(10);
            verts.RemoveAt(3);
            CanvasRenderer.SplitUIVertexStreams(verts, roomy, colors, uv0S, uv1S, normals, tangents, indices);
            seen += " " + roomy.Count + " " + roomy.Capacity;
            return seen;
        }

        public static string Materials()
        {
            Material material = Canvas.GetDefaultCanvasMaterial();
            return (material != null) + " " + (Canvas.GetDefaultCanvasTextMaterial() == material);
        }

        public static string Group(CanvasGroup group)
        {
            group.alpha = -0.5f;
            string seen = F(group.alpha);
            group.alpha = 0.75f;
            return seen + " " + F(group.alpha);
        }

        public static string Touch(CanvasRenderer renderer)
        {
            try
            {
                renderer.SetAlpha(1);
                return "no exception";
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }

        static int s_WillRenderHeard;

        // A handler that counts the calls and one after it that throws.
        public static void HearWillRender()
        {
            s_WillRenderHeard = 0;
            Canvas.willRenderCanvases += delegate { s_WillRenderHeard++; };
            Canvas.willRenderCanvases += delegate { throw new InvalidOperationException("canvas handler failed"); };
        }

        public static int WillRenderHeard() { return s_WillRenderHeard; }
    }
}
