using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    public partial class Camera
    {
        public extern float fieldOfView
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int allCamerasCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern Camera[] allCameras { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetAllCameras(Camera[] cameras);
    }
}
