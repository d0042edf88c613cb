using System.Runtime.CompilerServices;

namespace OrbelEngine {
// A portal of the scene's baked occlusion data: while shut, what lies behind it is hidden.
public sealed class OcclusionPortal : Component
{
    public extern bool open
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        get;
        [MethodImpl(MethodImplOptions.InternalCall)]
        set;
    }
}

// A volume outlined for baking occlusion data.
public sealed class OcclusionArea : Component
{
    public Vector3 center
    {
        get {
            Vector3 value;
            INTERNAL_get_center(out value);
            return value;
        }
        set {
            INTERNAL_set_center(ref value);
        }
    }

    public Vector3 size
    {
        get {
            Vector3 value;
            INTERNAL_get_size(out value);
            return value;
        }
        set {
            INTERNAL_set_size(ref value);
        }
    }

    [MethodImpl(MethodImplOptions.InternalCall)]
    extern void INTERNAL_get_center(out Vector3 value);
    [MethodImpl(MethodImplOptions.InternalCall)]
    extern void INTERNAL_set_center(ref Vector3 value);
    [MethodImpl(MethodImplOptions.InternalCall)]
    extern void INTERNAL_get_size(out Vector3 value);
    [MethodImpl(MethodImplOptions.InternalCall)]
    extern void INTERNAL_set_size(ref Vector3 value);
}
}
