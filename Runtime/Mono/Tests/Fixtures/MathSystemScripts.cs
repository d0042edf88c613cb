using System;
using System.Reflection;
using OrbelEngine;

namespace MathSystemTests
{
    // Each call drives the math, curve, system-information, profiler and script-object bindings and answers what the
    // script saw: floats as arrays (the runtime cannot format them here), the rest as text; exceptions come back as
    // "Type:message".
    public static class Calls
    {
        static string Attempt(Func<object> action)
        {
            try {
                object result = action();
                return result == null ? "null" : result.ToString();
            } catch (Exception e) {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        // Finalizes the curves the calls dropped, so that their native halves are freed before the test ends.
        public static void CollectGarbage()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }

        static float[] Floats(Quaternion q) { return new float[] { q.x, q.y, q.z, q.w }; }

        public static int Half(float value) { return Mathf.FloatToHalf(value); }
        public static int ClosestPowerOfTwo(int value) { return Mathf.ClosestPowerOfTwo(value); }
        public static bool IsPowerOfTwo(int value) { return Mathf.IsPowerOfTwo(value); }

        public static float[] FromTo(float fx, float fy, float fz, float tx, float ty, float tz)
        {
            return Floats(Quaternion.FromToRotation(new Vector3(fx, fy, fz), new Vector3(tx, ty, tz)));
        }

        public static float[] Look(float fx, float fy, float fz)
        {
            return Floats(Quaternion.LookRotation(new Vector3(fx, fy, fz), new Vector3(0f, 1f, 0f)));
        }

        // Slerp at t, at 1, and unclamped at t, between two rotations a quarter turn apart.
        public static float[] SlerpAt(float t)
        {
            Quaternion a = Quaternion.identity;
            Quaternion b = Quaternion.AngleAxis(90f, new Vector3(0f, 1f, 0f));
            float[] at = Floats(Quaternion.Slerp(a, b, t));
            float[] one = Floats(Quaternion.Slerp(a, b, 1f));
            float[] unclamped = Floats(Quaternion.SlerpUnclamped(a, b, t));
            float[] all = new float[12];
            at.CopyTo(all, 0);
            one.CopyTo(all, 4);
            unclamped.CopyTo(all, 8);
            return all;
        }

        // The inverse of a matrix whose column 2 is zero, then whether Invert succeeded, then its out matrix.
        public static float[] InvertSingular()
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = 1f; m.m11 = 2f; m.m33 = 1f; m.m03 = 5f;
            Matrix4x4 inverse = m.inverse;
            Matrix4x4 outMatrix;
            bool inverted = Matrix4x4.Invert(m, out outMatrix);
            return new float[] { inverse.m00, inverse.m11, inverse.m33, inverse.m03, inverse.m13, inverted ? 1f : 0f,
                                 outMatrix.m00, outMatrix.m11, outMatrix.m33, outMatrix.m03 };
        }

        // isIdentity of the identity and of a near miss; a box containing a point, hit from inside (a negative
        // distance) and missed behind the ray; noise mirrored through the origin.
        public static float[] BoundsMatricesAndNoise()
        {
            Matrix4x4 identity = new Matrix4x4();
            identity.m00 = 1f; identity.m11 = 1f; identity.m22 = 1f; identity.m33 = 1f;
            Matrix4x4 near = identity;
            near.m03 = 0.0001f;
            Bounds box = new Bounds();
            box.center = new Vector3(0f, 0f, 5f);
            box.extents = new Vector3(1f, 1f, 1f);
            float inside;
            bool fromInside = box.IntersectRay(new Ray(new Vector3(0f, 0f, 5f), new Vector3(0f, 0f, 1f)), out inside);
            bool behind = box.IntersectRay(new Ray(new Vector3(0f, 0f, 10f), new Vector3(0f, 0f, 1f)));
            return new float[] { identity.isIdentity ? 1f : 0f, near.isIdentity ? 1f : 0f,
                                 box.Contains(new Vector3(0.5f, -1f, 4.5f)) ? 1f : 0f, fromInside ? 1f : 0f, inside,
                                 behind ? 1f : 0f, Mathf.PerlinNoise(3.7f, 1.2f) - Mathf.PerlinNoise(-3.7f, -1.2f) };
        }

        // The rotation built from Euler radians, then the Euler radians read back from it.
        public static float[] EulerRoundTrip(float x, float y, float z)
        {
            const BindingFlags internalStatic = BindingFlags.NonPublic | BindingFlags.Static;
            Quaternion q = (Quaternion)typeof(Quaternion).GetMethod("Internal_FromEulerRad", internalStatic)
                               .Invoke(null, new object[] { new Vector3(x, y, z) });
            Vector3 back = (Vector3)typeof(Quaternion).GetMethod("Internal_ToEulerRad", internalStatic)
                               .Invoke(null, new object[] { q });
            return new float[] { q.x, q.y, q.z, q.w, back.x, back.y, back.z };
        }

        // Length and wrap modes of a new curve.
        public static string NewCurve()
        {
            AnimationCurve curve = new AnimationCurve();
            return curve.length + " " + (int)curve.preWrapMode + " " + (int)curve.postWrapMode;
        }

        public static int PreWrapModeAfterSetting(int mode)
        {
            AnimationCurve curve = new AnimationCurve();
            curve.preWrapMode = (WrapMode)mode;
            return (int)curve.preWrapMode;
        }

        // The key times after SetKeys with the given times (values follow the times).
        public static float[] TimesAfterSetKeys(float[] times)
        {
            Keyframe[] keys = new Keyframe[times.Length];
            for (int i = 0; i < times.Length; ++i)
                keys[i] = new Keyframe(times[i], times[i] * 10f);
            AnimationCurve curve = new AnimationCurve();
            curve.keys = keys;
            Keyframe[] read = curve.keys;
            float[] seen = new float[read.Length];
            for (int i = 0; i < read.Length; ++i)
                seen[i] = read[i].time;
            return seen;
        }

        // AddKey on a two-key curve at an existing time and at a new one, then the empty curve's keys and how index
        // checks and a disposed curve meet.
        public static string EditKeys()
        {
            AnimationCurve curve = new AnimationCurve(new Keyframe(0f, 0f), new Keyframe(1f, 1f));
            string seen = curve.AddKey(1f, 5f) + " " + curve.AddKey(0.5f, 2f) + " " + curve.length + "\n";
            seen += curve.MoveKey(0, new Keyframe(0.499995f, 3f)) + " " + (curve[0].time == 0f) + "\n";
            seen += (new AnimationCurve().keys != null) + " " + new AnimationCurve().keys.Length + "\n";
            seen += Attempt(() => { curve.RemoveKey(3); return "removed"; }) + "\n";
            typeof(AnimationCurve).GetMethod("Cleanup", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(curve, null);
            seen += Attempt(() => { curve.RemoveKey(-1); return "removed"; }) + "\n";
            seen += Attempt(() => { curve.RemoveKey(0); return "removed"; }) + "\n";
            return seen;
        }

        public static string TextureFormats(int[] codes)
        {
            string seen = "";
            foreach (int code in codes)
                seen += Attempt(() => SystemInfo.SupportsTextureFormat((TextureFormat)code)) + "\n";
            return seen;
        }

        public static string RenderTextureFormats(int[] codes)
        {
            string seen = "";
            foreach (int code in codes)
                seen += Attempt(() => SystemInfo.SupportsRenderTextureFormat((RenderTextureFormat)code)) + "\n";
            return seen;
        }

        public static string Device()
        {
            return SystemInfo.graphicsMemorySize + " " + SystemInfo.graphicsShaderLevel + " " +
                   (int)SystemInfo.graphicsDeviceType + " " + SystemInfo.graphicsMultiThreaded + " " +
                   (int)SystemInfo.deviceType + " '" + SystemInfo.deviceUniqueIdentifier + "' " +
                   SystemInfo.supportedRenderTargetCount + " " + SystemInfo.supportsImageEffects + " " +
                   SystemInfo.supportsShadows + " " + SystemInfo.supportsAudio;
        }

        public static string ProfilerSwitch()
        {
            Profiler.enabled = true;
            return Profiler.enabled + " " + Profiler.supported + " " +
                   (Profiler.GetTotalReservedMemory() >= Profiler.GetTotalAllocatedMemory());
        }

        public static string CreateByName(string name)
        {
            return ScriptableObject.CreateInstance(name) == null ? "null" : "made";
        }

        // Each text's answer and colour, the crash reports' answers.
        public static string ParseColor(string text)
        {
            Color32 color = new Color32();
            color.r = 1;
            bool valid = ColorUtility.TryParseHtmlString(text, out color);
            return valid + " " + color.r + " " + color.g + " " + color.b + " " + color.a;
        }

        // The public static members of an engine class, by name (property accessors included).
        public static string[] StaticMembers(string className)
        {
            MethodInfo[] methods = typeof(CrashReport).Assembly.GetType("OrbelEngine." + className)
                                       .GetMethods(BindingFlags.Public | BindingFlags.Static | BindingFlags.DeclaredOnly);
            string[] names = new string[methods.Length];
            for (int i = 0; i < methods.Length; i++)
                names[i] = methods[i].Name;
            return names;
        }

        // A value of the type that is nothing like a neutral one: set bits, NaN, a string with a zero, a full array.
        static object Garbage(Type type)
        {
            if (type == typeof(bool)) return true;
            if (type == typeof(byte)) return (byte)0xA5;
            if (type == typeof(char)) return (char)0xFFFF;
            if (type == typeof(short)) return (short)-1;
            if (type == typeof(int)) return int.MinValue;
            if (type == typeof(long)) return long.MaxValue;
            if (type == typeof(float)) return float.NaN;
            if (type == typeof(double)) return double.NegativeInfinity;
            if (type == typeof(IntPtr)) return new IntPtr(-1);
            if (type == typeof(string)) return "\0garbage\uFFFF";
            if (type.IsArray) return Array.CreateInstance(type.GetElementType(), 3);
            if (type.IsValueType) return Activator.CreateInstance(type);
            return new object();
        }

        // Calls the member with every argument null (or zero) or garbage, and answers "<return type> <result>": numbers
        // as integers ("0" for a zero float), handles as their value, "void" for none; a raise as "raised <type>".
        public static string CallStatic(string className, string member, bool garbage)
        {
            MethodInfo method = typeof(CrashReport).Assembly.GetType("OrbelEngine." + className)
                                    .GetMethod(member, BindingFlags.Public | BindingFlags.Static);
            if (method == null)
                return "missing";
            ParameterInfo[] parameters = method.GetParameters();
            object[] arguments = new object[parameters.Length];
            for (int i = 0; i < parameters.Length; i++) {
                Type type = parameters[i].ParameterType;
                arguments[i] = garbage ? Garbage(type) : (type.IsValueType ? Activator.CreateInstance(type) : null);
            }
            object result;
            try {
                result = method.Invoke(null, arguments);
            } catch (TargetInvocationException e) {
                return "raised " + e.InnerException.GetType().Name;
            }
            string text;
            if (method.ReturnType == typeof(void))
                text = "void";
            else if (result == null)
                text = "null";
            else if (result is float)
                text = (float)result == 0f ? "0" : "nonzero";
            else if (result is double)
                text = (double)result == 0.0 ? "0" : "nonzero";
            else if (result is IntPtr)
                text = ((IntPtr)result).ToInt64().ToString();
            else if (result is char)
                text = ((int)(char)result).ToString();
            else
                text = result.ToString();
            return method.ReturnType.Name + " " + text;
        }

        public static string CrashReports()
        {
            string[] reports = CrashReport.reports;
            double time = 5.0;
            string text = null;
            CrashReport.GetReportData("x", out time, out text);
            return (reports == null ? "null" : reports.Length.ToString()) + " " + time + " [" +
                   (text == null ? "null" : text) + "] " + CrashReport.RemoveReport(null);
        }
    }
}
