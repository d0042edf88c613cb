using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrbelEngine {
// How a LOD group moves between its levels.
public enum LODFadeMode
{
    None = 0,
    CrossFade = 1,
    // The finer levels interpolate; only from the last level on do levels cross-fade.
    Interpolate = 2
}

// One level of a LOD group: below this share of the screen's height the next level takes over; over the fade
// width's share of the step from the previous level's height the two cross-fade. The engine reads the fields
// in this order.
[StructLayout(LayoutKind.Sequential)]
public struct LOD
{
    public float screenRelativeTransitionHeight;
    public float fadeTransitionWidth;
    public Renderer[] renderers;

    public LOD(float screenRelativeTransitionHeight, Renderer[] renderers)
    {
        this.screenRelativeTransitionHeight = screenRelativeTransitionHeight;
        this.fadeTransitionWidth = 0f;
        this.renderers = renderers;
    }
}

// Lists up to eight levels of detail of one object; each camera draws the level its distance calls for.
public sealed class LODGroup : Component
{
    public Vector3 localReferencePoint
    {
        get {
            Vector3 value;
            INTERNAL_get_localReferencePoint(out value);
            return value;
        }
        set {
            INTERNAL_set_localReferencePoint(ref value);
        }
    }

    public extern float size
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        get;
        [MethodImpl(MethodImplOptions.InternalCall)]
        set;
    }

    public extern int lodCount
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        get;
    }

    public extern LODFadeMode fadeMode
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        get;
        [MethodImpl(MethodImplOptions.InternalCall)]
        set;
    }

    public extern bool animateCrossFading
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        get;
        [MethodImpl(MethodImplOptions.InternalCall)]
        set;
    }

    public extern bool enabled
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        get;
        [MethodImpl(MethodImplOptions.InternalCall)]
        set;
    }

    // Seconds an animated cross-fade takes, for every group.
    public static extern float crossFadeAnimationDuration
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        get;
        [MethodImpl(MethodImplOptions.InternalCall)]
        set;
    }

    [MethodImpl(MethodImplOptions.InternalCall)]
    public extern void RecalculateBounds();
    [MethodImpl(MethodImplOptions.InternalCall)]
    public extern LOD[] GetLODs();
    [MethodImpl(MethodImplOptions.InternalCall)]
    public extern void SetLODs(LOD[] lods);
    // Every camera draws this level; -1 goes back to choosing by distance.
    [MethodImpl(MethodImplOptions.InternalCall)]
    public extern void ForceLOD(int index);

    [MethodImpl(MethodImplOptions.InternalCall)]
    extern void INTERNAL_get_localReferencePoint(out Vector3 value);
    [MethodImpl(MethodImplOptions.InternalCall)]
    extern void INTERNAL_set_localReferencePoint(ref Vector3 value);
}
}
