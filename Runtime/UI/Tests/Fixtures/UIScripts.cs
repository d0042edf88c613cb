using System;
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
