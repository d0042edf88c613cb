using System;
using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // A colour or depth buffer of a render target; displays hand out none yet.
    public partial struct RenderBuffer
    {
        internal int m_RenderTextureInstanceID;
        internal IntPtr m_BufferPtr;
    }

    // One of the player's displays; display 0 is the main window. The native side knows a display by its index.
    public sealed class Display
    {
        internal IntPtr nativeDisplay;
        Display(IntPtr display) { nativeDisplay = display; }
        public static Display[] displays = new Display[] { new Display(IntPtr.Zero) };
        public static Display main { get { return displays[0]; } }
        public delegate void DisplaysUpdatedDelegate();
        public static event DisplaysUpdatedDelegate onDisplaysUpdated;

        public int renderingWidth { get { int w = 0, h = 0; GetRenderingExtImpl(nativeDisplay, out w, out h); return w; } }
        public int renderingHeight { get { int w = 0, h = 0; GetRenderingExtImpl(nativeDisplay, out w, out h); return h; } }
        public int systemWidth { get { int w = 0, h = 0; GetSystemExtImpl(nativeDisplay, out w, out h); return w; } }
        public int systemHeight { get { int w = 0, h = 0; GetSystemExtImpl(nativeDisplay, out w, out h); return h; } }

        public RenderBuffer colorBuffer
        {
            get { RenderBuffer color, depth; GetRenderingBuffersImpl(nativeDisplay, out color, out depth); return color; }
        }
        public RenderBuffer depthBuffer
        {
            get { RenderBuffer color, depth; GetRenderingBuffersImpl(nativeDisplay, out color, out depth); return depth; }
        }

        public void Activate() { ActivateDisplayImpl(nativeDisplay, 0, 0, 60); }
        public void Activate(int width, int height, int refreshRate) { ActivateDisplayImpl(nativeDisplay, width, height, refreshRate); }
        public void SetParams(int width, int height, int x, int y) { SetParamsImpl(nativeDisplay, width, height, x, y); }
        public void SetRenderingResolution(int w, int h) { SetRenderingResolutionImpl(nativeDisplay, w, h); }

        // The display under a desktop point and the point relative to it; 0 and the point unchanged when none.
        public static Vector3 RelativeMouseAt(Vector3 inputMouseCoordinates)
        {
            int rx = 0, ry = 0;
            int display = RelativeMouseAtImpl((int)inputMouseCoordinates.x, (int)inputMouseCoordinates.y, out rx, out ry);
            Vector3 result;
            result.x = rx;
            result.y = ry;
            result.z = display;
            return result;
        }

        static void RecreateDisplayList(IntPtr[] nativeDisplays)
        {
            displays = new Display[nativeDisplays.Length];
            for (int i = 0; i < nativeDisplays.Length; ++i)
                displays[i] = new Display(nativeDisplays[i]);
        }

        static void FireDisplaysUpdated()
        {
            if (onDisplaysUpdated != null)
                onDisplaysUpdated();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void GetSystemExtImpl(IntPtr nativeDisplay, out int w, out int h);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void GetRenderingExtImpl(IntPtr nativeDisplay, out int w, out int h);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void GetRenderingBuffersImpl(IntPtr nativeDisplay, out RenderBuffer color, out RenderBuffer depth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetRenderingResolutionImpl(IntPtr nativeDisplay, int w, int h);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void ActivateDisplayImpl(IntPtr nativeDisplay, int width, int height, int refreshRate);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetParamsImpl(IntPtr nativeDisplay, int width, int height, int x, int y);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int RelativeMouseAtImpl(int x, int y, out int rx, out int ry);
    }
}
