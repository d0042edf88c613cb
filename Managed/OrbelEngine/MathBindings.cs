using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    public struct Ray
    {
        public Vector3 origin, direction;
        public Ray(Vector3 origin, Vector3 direction) { this.origin = origin; this.direction = direction; }
    }

    // The members that share the engine's own math routines; the rest of the arithmetic stays managed.
    public partial struct Vector3
    {
        public static Vector3 operator *(Vector3 a, float d) { return new Vector3(a.x * d, a.y * d, a.z * d); }
        public static Vector3 Slerp(Vector3 a, Vector3 b, float t) { Vector3 r; INTERNAL_CALL_Slerp(ref a, ref b, t, out r); return r; }
        public static Vector3 SlerpUnclamped(Vector3 a, Vector3 b, float t) { Vector3 r; INTERNAL_CALL_SlerpUnclamped(ref a, ref b, t, out r); return r; }
        public static void OrthoNormalize(ref Vector3 normal, ref Vector3 tangent) { INTERNAL_CALL_Internal_OrthoNormalize2(ref normal, ref tangent); }
        public static void OrthoNormalize(ref Vector3 normal, ref Vector3 tangent, ref Vector3 binormal) { INTERNAL_CALL_Internal_OrthoNormalize3(ref normal, ref tangent, ref binormal); }
        public static Vector3 RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta, float maxMagnitudeDelta)
        {
            Vector3 r;
            INTERNAL_CALL_RotateTowards(ref current, ref target, maxRadiansDelta, maxMagnitudeDelta, out r);
            return r;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Slerp(ref Vector3 a, ref Vector3 b, float t, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SlerpUnclamped(ref Vector3 a, ref Vector3 b, float t, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_OrthoNormalize2(ref Vector3 a, ref Vector3 b);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_OrthoNormalize3(ref Vector3 a, ref Vector3 b, ref Vector3 c);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_RotateTowards(ref Vector3 current, ref Vector3 target, float maxRadiansDelta, float maxMagnitudeDelta, out Vector3 value);
    }

    public partial struct Quaternion
    {
        public Quaternion(float x, float y, float z, float w) { this.x = x; this.y = y; this.z = z; this.w = w; }
        public static Quaternion identity { get { return new Quaternion(0f, 0f, 0f, 1f); } }

        public static Quaternion AngleAxis(float angle, Vector3 axis) { Quaternion r; INTERNAL_CALL_AngleAxis(angle, ref axis, out r); return r; }
        public static Quaternion FromToRotation(Vector3 from, Vector3 to) { Quaternion r; INTERNAL_CALL_FromToRotation(ref from, ref to, out r); return r; }
        public static Quaternion LookRotation(Vector3 forward) { return LookRotation(forward, new Vector3(0f, 1f, 0f)); }
        public static Quaternion LookRotation(Vector3 forward, Vector3 upwards) { Quaternion r; INTERNAL_CALL_LookRotation(ref forward, ref upwards, out r); return r; }
        public static Quaternion Slerp(Quaternion a, Quaternion b, float t) { Quaternion r; INTERNAL_CALL_Slerp(ref a, ref b, t, out r); return r; }
        public static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t) { Quaternion r; INTERNAL_CALL_SlerpUnclamped(ref a, ref b, t, out r); return r; }
        public static Quaternion Lerp(Quaternion a, Quaternion b, float t) { Quaternion r; INTERNAL_CALL_Lerp(ref a, ref b, t, out r); return r; }
        public static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t) { Quaternion r; INTERNAL_CALL_LerpUnclamped(ref a, ref b, t, out r); return r; }
        public static Quaternion Inverse(Quaternion rotation) { Quaternion r; INTERNAL_CALL_Inverse(ref rotation, out r); return r; }
        // Degrees, as scripts see them.
        public static Quaternion Euler(float x, float y, float z) { return Internal_FromEulerRad(new Vector3(x, y, z) * Mathf.Deg2Rad); }
        public Vector3 eulerAngles { get { return Internal_ToEulerRad(this) * Mathf.Rad2Deg; } }
        public void ToAngleAxis(out float angle, out Vector3 axis)
        {
            Quaternion self = this;
            INTERNAL_CALL_Internal_ToAxisAngleRad(ref self, out axis, out angle);
            angle *= Mathf.Rad2Deg;
        }

        internal static Vector3 Internal_ToEulerRad(Quaternion rotation) { Vector3 r; INTERNAL_CALL_Internal_ToEulerRad(ref rotation, out r); return r; }
        internal static Quaternion Internal_FromEulerRad(Vector3 euler) { Quaternion r; INTERNAL_CALL_Internal_FromEulerRad(ref euler, out r); return r; }
        internal static Quaternion AxisAngle(Vector3 axis, float angle) { Quaternion r; INTERNAL_CALL_AxisAngle(ref axis, angle, out r); return r; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_AngleAxis(float angle, ref Vector3 axis, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_AxisAngle(ref Vector3 axis, float angle, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_FromToRotation(ref Vector3 from, ref Vector3 to, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_LookRotation(ref Vector3 forward, ref Vector3 upwards, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Slerp(ref Quaternion a, ref Quaternion b, float t, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SlerpUnclamped(ref Quaternion a, ref Quaternion b, float t, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Lerp(ref Quaternion a, ref Quaternion b, float t, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_LerpUnclamped(ref Quaternion a, ref Quaternion b, float t, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Inverse(ref Quaternion rotation, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_ToEulerRad(ref Quaternion rotation, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_FromEulerRad(ref Vector3 euler, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_ToAxisAngleRad(ref Quaternion q, out Vector3 axis, out float angle);
    }

    public partial struct Matrix4x4
    {
        public Matrix4x4 inverse { get { Matrix4x4 r; INTERNAL_CALL_Inverse(ref this, out r); return r; } }
        public Matrix4x4 transpose { get { Matrix4x4 r; INTERNAL_CALL_Transpose(ref this, out r); return r; } }
        public float determinant { get { return INTERNAL_CALL_Determinant(ref this); } }
        public extern bool isIdentity { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static Matrix4x4 Inverse(Matrix4x4 m) { Matrix4x4 r; INTERNAL_CALL_Inverse(ref m, out r); return r; }
        public static bool Invert(Matrix4x4 m, out Matrix4x4 result) { return INTERNAL_CALL_Invert(ref m, out result); }
        public static Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale) { Matrix4x4 r; INTERNAL_CALL_TRS(ref position, ref rotation, ref scale, out r); return r; }
        public static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
        {
            Matrix4x4 r;
            INTERNAL_CALL_Ortho(left, right, bottom, top, zNear, zFar, out r);
            return r;
        }
        public static Matrix4x4 Perspective(float fov, float aspect, float zNear, float zFar) { Matrix4x4 r; INTERNAL_CALL_Perspective(fov, aspect, zNear, zFar, out r); return r; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Inverse(ref Matrix4x4 m, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Invert(ref Matrix4x4 m, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Transpose(ref Matrix4x4 m, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float INTERNAL_CALL_Determinant(ref Matrix4x4 m);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_TRS(ref Vector3 position, ref Quaternion rotation, ref Vector3 scale, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Ortho(float left, float right, float bottom, float top, float zNear, float zFar, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Perspective(float fov, float aspect, float zNear, float zFar, out Matrix4x4 value);
    }

    public partial struct Bounds
    {
        public bool Contains(Vector3 point) { return INTERNAL_CALL_Internal_Contains(ref this, ref point); }
        public float SqrDistance(Vector3 point) { return INTERNAL_CALL_Internal_SqrDistance(ref this, ref point); }
        public bool IntersectRay(Ray ray) { float distance; return INTERNAL_CALL_Internal_IntersectRay(ref ray, ref this, out distance); }
        public bool IntersectRay(Ray ray, out float distance) { return INTERNAL_CALL_Internal_IntersectRay(ref ray, ref this, out distance); }
        public Vector3 ClosestPoint(Vector3 point) { Vector3 r; INTERNAL_CALL_Internal_GetClosestPoint(ref this, ref point, out r); return r; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Internal_Contains(ref Bounds bounds, ref Vector3 point);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float INTERNAL_CALL_Internal_SqrDistance(ref Bounds bounds, ref Vector3 point);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Internal_IntersectRay(ref Ray ray, ref Bounds bounds, out float distance);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetClosestPoint(ref Bounds bounds, ref Vector3 point, out Vector3 value);
    }

    public static class Mathf
    {
        public const float PI = 3.14159274f;
        public const float Deg2Rad = PI * 2f / 360f;
        public const float Rad2Deg = 1f / Deg2Rad;

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ClosestPowerOfTwo(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int NextPowerOfTwo(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsPowerOfTwo(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GammaToLinearSpace(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float LinearToGammaSpace(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float PerlinNoise(float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern ushort FloatToHalf(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float HalfToFloat(ushort value);
    }
}
