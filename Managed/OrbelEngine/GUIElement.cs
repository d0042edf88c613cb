using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // A legacy screen-space element placed by its transform in viewport units.
    public class GUIElement : Behaviour
    {
        // The element's rectangle in pixels over the camera's viewport, or over the whole screen without a camera.
        public Rect GetScreenRect(Camera camera = null)
        {
            Rect value;
            INTERNAL_CALL_GetScreenRect(this, camera, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetScreenRect(GUIElement self, Camera camera, out Rect value);
    }

    // A texture drawn by the GUI layer of a camera.
    public sealed class GUITexture : GUIElement {}

    // Draws the GUI elements for its camera and tells which one lies under a screen position.
    public sealed class GUILayer : Behaviour
    {
        public GUIElement HitTest(Vector3 screenPosition) { return INTERNAL_CALL_HitTest(this, ref screenPosition); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern GUIElement INTERNAL_CALL_HitTest(GUILayer self, ref Vector3 screenPosition);
    }
}
