// Scripts of the engine-binding call benchmark: the same loops over the engine's members and over empty internal
// calls of the same signatures.
using System.Runtime.CompilerServices;
using OrbelEngine;
using OrbelEngine.Rendering;

namespace Bench
{
    public static class BindingCallLoops
    {
        // Each loop answers what its calls left behind, so that the caller sees the loop ran whole: here x counted up
        // from 0 through the engine's getter and setter.
        public static float LocalPositionPairs(Transform target, int count)
        {
            target.localPosition = new Vector3(0.0f, 0.0f, 0.0f);
            for (int i = 0; i < count; ++i) {
                Vector3 position = target.localPosition;
                position.x += 1.0f;
                target.localPosition = position;
            }
            return target.localPosition.x;
        }

        // The empty getter leaves its out value as it was, so x counts the pairs.
        public static float EmptyPairs(Transform target, int count)
        {
            Vector3 position = new Vector3(0.0f, 0.0f, 0.0f);
            for (int i = 0; i < count; ++i) {
                EmptyGet(target, out position);
                position.x += 1.0f;
                EmptySet(target, ref position);
            }
            return position.x;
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

        // Quaternion.Slerp through the engine from t = 0 up to 1 between two rotations 100 degrees apart (the
        // spherical branch), against the same slerp written in C# on the same values.
        static readonly Quaternion s_From = new Quaternion(0f, 0f, 0f, 1f);
        static readonly Quaternion s_To = new Quaternion(0f, 0.76604444f, 0f, 0.64278761f);

        public static float EngineSlerps(int count)
        {
            float sum = 0.0f;
            float step = 1.0f / count;
            for (int i = 0; i < count; ++i)
                sum += Quaternion.Slerp(s_From, s_To, i * step).y;
            return sum;
        }

        public static float ManagedSlerps(int count)
        {
            float sum = 0.0f;
            float step = 1.0f / count;
            for (int i = 0; i < count; ++i)
                sum += ManagedSlerp(s_From, s_To, i * step).y;
            return sum;
        }

        // The engine's slerp: the shorter arc, spherical below a cosine of 0.95, a normalised blend above it.
        static Quaternion ManagedSlerp(Quaternion a, Quaternion b, float t)
        {
            t = t < 0f ? 0f : (t > 1f ? 1f : t);
            float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
            if (d < 0f) {
                b = new Quaternion(-b.x, -b.y, -b.z, -b.w);
                d = -d;
            }
            if (d < 0.95f) {
                float angle = (float)System.Math.Acos(d);
                float sine = (float)System.Math.Sin(angle);
                float wa = (float)System.Math.Sin((1f - t) * angle);
                float wb = (float)System.Math.Sin(t * angle);
                return new Quaternion((wa * a.x + wb * b.x) / sine, (wa * a.y + wb * b.y) / sine,
                                      (wa * a.z + wb * b.z) / sine, (wa * a.w + wb * b.w) / sine);
            }
            Quaternion blend = new Quaternion(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z),
                                              a.w + t * (b.w - a.w));
            float length = (float)System.Math.Sqrt(blend.x * blend.x + blend.y * blend.y + blend.z * blend.z +
                                                   blend.w * blend.w);
            return new Quaternion(blend.x / length, blend.y / length, blend.z / length, blend.w / length);
        }

        // A material's float and colour set by property ID, as a script animating a material does.
        public static float MaterialFloatColorSets(Material material, int floatID, int colorID, int count)
        {
            Color color = new Color(0.9f, 0.1f, 0.1f, 1f);
            for (int i = 0; i < count; ++i) {
                material.SetFloat(floatID, i);
                color.g = i;
                material.SetColor(colorID, color);
            }
            return count;
        }

        public static CommandBuffer MakeBuffer() { return new CommandBuffer(); }

        // One buffer emptied and refilled with mesh draws at moving positions.
        public static float CommandBufferDrawMeshes(CommandBuffer buffer, Mesh mesh, Material material, int count)
        {
            buffer.Clear();
            Matrix4x4 matrix = new Matrix4x4();
            matrix.m00 = matrix.m11 = matrix.m22 = matrix.m33 = 1f;
            for (int i = 0; i < count; ++i) {
                matrix.m03 = i;
                buffer.DrawMesh(mesh, matrix, material, 0, 0);
            }
            return count;
        }

        // The force module's x set to a constant of 1 or 2 and read back: the sum is 1.5 per pair.
        public static float ForceCurvePairs(ParticleSystem system, int count)
        {
            ParticleSystem.ForceOverLifetimeModule force = system.forceOverLifetime;
            float sum = 0.0f;
            for (int i = 0; i < count; ++i) {
                force.x = new MinMaxCurve((i & 1) + 1.0f);
                sum += force.x.constantMax;
            }
            return sum;
        }

        // The empty getter answers 1.5 as its constant, so the sum counts the pairs as the module's does.
        public static float EmptyCurvePairs(ParticleSystem system, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; ++i) {
                MinMaxCurve curve = new MinMaxCurve((i & 1) + 1.0f);
                EmptyCurveSet(system, ref curve);
                MinMaxCurve read = new MinMaxCurve();
                EmptyCurveGet(system, ref read);
                sum += read.constantMax;
            }
            return sum;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EmptyCurveSet(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EmptyCurveGet(ParticleSystem system, ref MinMaxCurve curve);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EmptyGet(Transform self, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EmptySet(Transform self, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float EmptyFloat();
    }
}
