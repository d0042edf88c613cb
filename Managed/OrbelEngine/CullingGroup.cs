using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrbelEngine
{
    // A sphere of a culling group: centre and radius (16 bytes, as the engine reads the array).
    public struct BoundingSphere
    {
        public Vector3 position;
        public float radius;

        public BoundingSphere(Vector3 pos, float rad) { position = pos; radius = rad; }
        public BoundingSphere(Vector4 packedSphere)
        {
            position = new Vector3(packedSphere.x, packedSphere.y, packedSphere.z);
            radius = packedSphere.w;
        }
    }

    // What a group's callback hears of one sphere whose state changed: bit 7 of a state is the visibility, bits 0-6
    // the distance band.
    public struct CullingGroupEvent
    {
        const byte kIsVisibleMask = 1 << 7;
        const byte kDistanceMask = (1 << 7) - 1;

        int m_Index;
        byte m_PrevState;
        byte m_ThisState;

        public int index { get { return m_Index; } }
        public bool isVisible { get { return (m_ThisState & kIsVisibleMask) != 0; } }
        public bool wasVisible { get { return (m_PrevState & kIsVisibleMask) != 0; } }
        public bool hasBecomeVisible { get { return isVisible && !wasVisible; } }
        public bool hasBecomeInvisible { get { return !isVisible && wasVisible; } }
        public int currentDistance { get { return m_ThisState & kDistanceMask; } }
        public int previousDistance { get { return m_PrevState & kDistanceMask; } }
    }

    enum CullingQueryOptions { Normal = 0, IgnoreVisibility = 1, IgnoreDistance = 2 }

    // Which of a script's own spheres the target camera sees and in which distance band from the reference point each
    // lies; onStateChanged hears the spheres whose state changed at the camera's culling. The group lives until
    // Dispose, which must be called on the main thread. Sequential: the engine finds the native group in the first
    // field.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class CullingGroup : IDisposable
    {
        internal IntPtr m_Ptr;
        public delegate void StateChanged(CullingGroupEvent sphere);
        StateChanged m_OnStateChanged;

        public CullingGroup() { Init(this); }

        ~CullingGroup()
        {
            if (m_Ptr != IntPtr.Zero)
                FinalizerFailure();
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();

        public StateChanged onStateChanged
        {
            get { return m_OnStateChanged; }
            set { m_OnStateChanged = value; }
        }

        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern Camera targetCamera
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // The array stays the script's and is read in place at every culling: change it only between frames.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBoundingSpheres(BoundingSphere[] array);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBoundingSphereCount(int count);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void EraseSwapBack(int index);

        // The same move for an array of the script's own that parallels the spheres.
        public static void EraseSwapBack<T>(int index, T[] myArray, ref int size)
        {
            size--;
            myArray[index] = myArray[size];
        }

        public int QueryIndices(bool visible, int[] result, int firstIndex)
        {
            return QueryIndices(visible, 0, CullingQueryOptions.IgnoreDistance, result, firstIndex);
        }

        public int QueryIndices(int distanceIndex, int[] result, int firstIndex)
        {
            return QueryIndices(false, distanceIndex, CullingQueryOptions.IgnoreVisibility, result, firstIndex);
        }

        public int QueryIndices(bool visible, int distanceIndex, int[] result, int firstIndex)
        {
            return QueryIndices(visible, distanceIndex, CullingQueryOptions.Normal, result, firstIndex);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int QueryIndices(bool visible, int distanceIndex, CullingQueryOptions options, int[] result,
                                int firstIndex);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsVisible(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetDistance(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBoundingDistances(float[] distances);

        public void SetDistanceReferencePoint(Vector3 point) { INTERNAL_CALL_SetDistanceReferencePoint(this, ref point); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetDistanceReferencePoint(CullingGroup self, ref Vector3 point);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDistanceReferencePoint(Transform transform);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Init(CullingGroup self);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void FinalizerFailure();

        unsafe static void SendEvents(CullingGroup group, IntPtr eventsPtr, int count)
        {
            if (group.m_OnStateChanged == null)
                return;
            CullingGroupEvent* events = (CullingGroupEvent*)eventsPtr.ToPointer();
            for (int i = 0; i < count; ++i)
                group.m_OnStateChanged(events[i]);
        }
    }
}
