using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // Reproducible random values: one generator shared by all scripts; the same seed and the same calls give the
    // same results.
    public sealed class Random
    {
        public static extern int seed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Both ends included, in either order.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float Range(float min, float max);

        // From min included to max excluded (from max excluded to min included when min is larger).
        public static int Range(int min, int max) { return RandomRangeInt(min, max); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int RandomRangeInt(int min, int max);

        public static extern float value
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static Vector3 insideUnitSphere { get { Vector3 v; INTERNAL_get_insideUnitSphere(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_insideUnitSphere(out Vector3 value);

        public static Vector2 insideUnitCircle { get { Vector2 v; GetRandomUnitCircle(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetRandomUnitCircle(out Vector2 value);

        public static Vector3 onUnitSphere { get { Vector3 v; INTERNAL_get_onUnitSphere(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_onUnitSphere(out Vector3 value);

        public static Quaternion rotation { get { Quaternion q; INTERNAL_get_rotation(out q); return q; } }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_rotation(out Quaternion value);

        public static Quaternion rotationUniform { get { Quaternion q; INTERNAL_get_rotationUniform(out q); return q; } }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_rotationUniform(out Quaternion value);
    }
}
