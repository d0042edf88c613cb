using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    public partial class Renderer
    {
        // The renderer's own copy of its first material, made on first use, so that changing it leaves the shared
        // material as it is.
        public extern Material material
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Some camera drew the renderer in the last frame it culled.
        public extern bool isVisible
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
