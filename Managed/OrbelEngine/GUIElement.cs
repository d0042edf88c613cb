using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // A legacy screen-space element placed by its transform in viewport units.
    public class GUIElement : Behaviour
    {
        // Whether the screen position (pixels) lies on the element over the camera's viewport, or over the whole
        // screen without a camera.
        public bool HitTest(Vector3 screenPosition, Camera camera = null)
        {
            return INTERNAL_CALL_HitTest(this, ref screenPosition, camera);
        }

        // The element's rectangle in pixels over the camera's viewport, or over the whole screen without a camera.
        public Rect GetScreenRect(Camera camera = null)
        {
            Rect value;
            INTERNAL_CALL_GetScreenRect(this, camera, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_HitTest(GUIElement self, ref Vector3 screenPosition, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetScreenRect(GUIElement self, Camera camera, out Rect value);
    }

    // A texture drawn by the GUI layer of a camera, its borders keeping their pixel size when it stretches.
    public sealed class GUITexture : GUIElement
    {
        public Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }

        public extern Texture texture
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Pixels added to the rectangle the transform places.
        public Rect pixelInset
        {
            get { Rect value; INTERNAL_get_pixelInset(out value); return value; }
            set { INTERNAL_set_pixelInset(ref value); }
        }

        // A new offset each time it is read; setting it copies the four values.
        public extern RectOffset border
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_color(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_pixelInset(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_pixelInset(ref Rect value);
    }

    // Draws the GUI elements for its camera and tells which one lies under a screen position.
    public sealed class GUILayer : Behaviour
    {
        public GUIElement HitTest(Vector3 screenPosition) { return INTERNAL_CALL_HitTest(this, ref screenPosition); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern GUIElement INTERNAL_CALL_HitTest(GUILayer self, ref Vector3 screenPosition);
    }
}
