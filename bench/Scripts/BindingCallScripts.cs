// Scripts of the engine-binding call benchmark: the same loops over the engine's members and over empty internal
// calls of the same signatures.
using System.Runtime.CompilerServices;
using OrbelEngine;

namespace Bench
{
    public static class BindingCallLoops
    {
        public static void LocalPositionPairs(Transform target, int count)
        {
            for (int i = 0; i < count; ++i) {
                Vector3 position = target.localPosition;
                position.x += 1.0f;
                target.localPosition = position;
            }
        }

        public static void EmptyPairs(Transform target, int count)
        {
            for (int i = 0; i < count; ++i) {
                Vector3 position;
                EmptyGet(target, out position);
                position.x += 1.0f;
                EmptySet(target, ref position);
            }
        }

        public static float DeltaTimeReads(int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
                sum += Time.deltaTime;
            return sum;
        }

        public static float EmptyReads(int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
                sum += EmptyFloat();
            return sum;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EmptyGet(Transform self, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EmptySet(Transform self, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float EmptyFloat();
    }
}
