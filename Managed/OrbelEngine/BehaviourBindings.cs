using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    public partial class Behaviour
    {
        // A disabled behaviour leaves its update lists; enabling it puts it back.
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // True while the behaviour is enabled and its game object is active in the hierarchy.
        public extern bool isActiveAndEnabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public partial class Camera
    {
        // The first enabled camera on an active game object tagged "MainCamera"; null without one.
        public static extern Camera main
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // The layer editor previews render on.
        public static extern int PreviewCullingLayer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}
