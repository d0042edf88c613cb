using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrbelEngine
{
    public struct Vector2 { public float x, y; }
    public partial struct Vector3
    {
        public float x, y, z;
        public Vector3(float x, float y, float z) { this.x = x; this.y = y; this.z = z; }
        public static Vector3 operator +(Vector3 a, Vector3 b) { return new Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
        public override string ToString() { return "(" + Tenths(x) + ", " + Tenths(y) + ", " + Tenths(z) + ")"; }

        // One decimal, by integer arithmetic: the runtime's float formatting needs a native helper library.
        static string Tenths(float value)
        {
            long tenths = (long)Math.Round(value * 10.0);
            string sign = tenths < 0 ? "-" : "";
            long magnitude = Math.Abs(tenths);
            return sign + (magnitude / 10) + "." + (magnitude % 10);
        }
    }
    public struct Vector4 { public float x, y, z, w; }
    public partial struct Quaternion { public float x, y, z, w; }
    public struct Color
    {
        public float r, g, b, a;
        public Color(float r, float g, float b, float a) { this.r = r; this.g = g; this.b = b; this.a = a; }
    }
    public struct Color32 { public byte r, g, b, a; }
    public struct Rect
    {
        public float x, y, width, height;
        public Rect(float x, float y, float width, float height) { this.x = x; this.y = y; this.width = width; this.height = height; }
    }
    public partial struct Bounds { public Vector3 center, extents; }
    public partial struct Matrix4x4
    {
        public float m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33;
    }
    public struct LayerMask { int m_Mask; public int value { get { return m_Mask; } } }
    public struct Resolution { public int width, height, refreshRate; }
    public struct BoneWeight { public float weight0, weight1, weight2, weight3; public int boneIndex0, boneIndex1, boneIndex2, boneIndex3; }
    public struct Keyframe
    {
        public float time, value, inTangent, outTangent; public int tangentMode;
        public Keyframe(float time, float value) { this.time = time; this.value = value; inTangent = 0f; outTangent = 0f; tangentMode = 0; }
    }
    public struct GradientColorKey { public Color color; public float time; }
    public struct GradientAlphaKey
    {
        public float alpha, time;
    }

    // Wrapped values: each owns one native value through the first field after the object header. The constructor
    // makes it, the finalizer frees it. Sequential layout keeps the pointer first (the runtime would otherwise move
    // reference fields before it).
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AnimationCurve
    {
        internal IntPtr m_Ptr;
        public AnimationCurve(params Keyframe[] keys) { Init(keys); }
        public AnimationCurve() { Init(null); }
        ~AnimationCurve() { Cleanup(); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init(Keyframe[] keys);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float Evaluate(float time);
        public extern int length { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Keyframe[] keys { get { return GetKeys(); } set { SetKeys(value); } }
        public Keyframe this[int index] { get { return GetKey_Internal(index); } }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int AddKey(float time, float value);
        public int AddKey(Keyframe key) { return INTERNAL_CALL_AddKey_Internal(this, ref key); }
        public int MoveKey(int index, Keyframe key) { return INTERNAL_CALL_MoveKey(this, index, ref key); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RemoveKey(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SmoothTangents(int index, float weight);
        public extern WrapMode preWrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern WrapMode postWrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        Keyframe GetKey_Internal(int index) { Keyframe key; INTERNAL_CALL_GetKey_Internal(this, index, out key); return key; }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetKeys(Keyframe[] keys);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Keyframe[] GetKeys();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_AddKey_Internal(AnimationCurve self, ref Keyframe key);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_MoveKey(AnimationCurve self, int index, ref Keyframe key);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetKey_Internal(AnimationCurve self, int index, out Keyframe key);
    }
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Gradient
    {
        internal IntPtr m_Ptr;
        public Gradient() { Init(); }
        ~Gradient() { Cleanup(); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        public Color Evaluate(float time) { Color color; INTERNAL_CALL_Evaluate(this, time, out color); return color; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Evaluate(Gradient self, float time, out Color value);
        public extern GradientColorKey[] colorKeys
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern GradientAlphaKey[] alphaKeys
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetKeys(GradientColorKey[] colorKeys, GradientAlphaKey[] alphaKeys);
    }
    [StructLayout(LayoutKind.Sequential)]
    public sealed class RectOffset
    {
        internal IntPtr m_Ptr;
        object m_SourceStyle;
        public RectOffset() { Init(); }
        // A style's own offset: wraps the style's record and keeps the style alive.
        internal RectOffset(object sourceStyle, IntPtr source) { m_SourceStyle = sourceStyle; m_Ptr = source; }
        public RectOffset(int left, int right, int top, int bottom)
        {
            Init();
            this.left = left; this.right = right; this.top = top; this.bottom = bottom;
        }
        ~RectOffset() { if (m_SourceStyle == null) Cleanup(); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        public extern int left { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int right { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int top { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int bottom { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int horizontal { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int vertical { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Rect Add(Rect rect) { Rect result; INTERNAL_CALL_Add(this, ref rect, out result); return result; }
        public Rect Remove(Rect rect) { Rect result; INTERNAL_CALL_Remove(this, ref rect, out result); return result; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Add(RectOffset self, ref Rect rect, out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Remove(RectOffset self, ref Rect rect, out Rect value);
    }
}

namespace OrbelEngine.Rendering
{
    public enum GraphicsDeviceType { OpenGL2 = 0, Direct3D9 = 1, Direct3D11 = 2, Null = 4, OpenGLCore = 17 }
    public sealed partial class CommandBuffer { internal IntPtr m_Ptr; }
    public struct ReflectionProbeBlendInfo { public float weight; }
    public struct SphericalHarmonicsL2
    {
        public float shr0, shr1, shr2, shr3, shr4, shr5, shr6, shr7, shr8;
        public float shg0, shg1, shg2, shg3, shg4, shg5, shg6, shg7, shg8;
        public float shb0, shb1, shb2, shb3, shb4, shb5, shb6, shb7, shb8;

        // Channel 0 red, 1 green, 2 blue; coefficient 0 to 8.
        public unsafe float this[int rgb, int coefficient]
        {
            get
            {
                int index = Index(rgb, coefficient);
                fixed(float* values = &shr0) return values[index];
            }
            set
            {
                int index = Index(rgb, coefficient);
                fixed(float* values = &shr0) values[index] = value;
            }
        }

        static int Index(int rgb, int coefficient)
        {
            if (rgb < 0 || rgb > 2 || coefficient < 0 || coefficient > 8)
                throw new IndexOutOfRangeException("Invalid index!");
            return rgb * 9 + coefficient;
        }
    }
}
