using System;
using System.Collections.Generic;
using OrbelEngine;
using Object = OrbelEngine.Object;

namespace JsonTests
{
    [Serializable] public class Empty {}
    [Serializable] public class IntHolder { public int a = -7; }
    [Serializable] public class BoolHolder { public bool b; }
    [Serializable] public class FloatHolder { public float f; }
    [Serializable] public class StringHolder { public string s = "start"; }
    [Serializable] public class ByteHolder { public byte v; }
    [Serializable] public class MaskHolder { public LayerMask mask; }

    [Serializable]
    public class Primitives
    {
        public bool flag = true;
        public char letter = 'A';
        public sbyte tiny = -5;
        public byte small = 200;
        public short shortValue = -1234;
        public ushort ushortValue = 54321;
        public int number = -5;
        public uint unsignedNumber = 4294967295;
        public long longValue = 1;
        public ulong ulongValue = 18446744073709551615;
        public float single = 0.1f;
        public float negativeZero = -0.0f;
        public double precise = -2.25;
        public string text = "tab\there \"quoted\" /";
        public string none;
        [NonSerialized] public int skipped = 3;
        int hidden = 4;
        [SerializeField] int kept = 5;
        public static int shared = 6;
        public int Hidden() { return hidden + kept; }
    }

    [Serializable]
    public class EngineValues
    {
        public Vector2 v2;
        public Vector3 v3 = new Vector3(1, 2, 3);
        public Vector4 v4;
        public Rect rect;
        public Quaternion rotation;
        public Matrix4x4 matrix;
        public Bounds bounds;
        public Color color;
        public Color32 color32;
        public LayerMask mask;
        public EngineValues() { matrix.m03 = 5; color32.r = 1; color32.a = 255; bounds.extents = new Vector3(0.5f, 0.5f, 0.5f); }
    }

    [Serializable]
    public class NotFinite
    {
        public float before = 1;
        public float nan = float.NaN;
        public double inf = double.PositiveInfinity;
        public int after = 2;
    }

    public enum ByteEnum : byte { A, B, C }
    public enum IntEnum { X = 70000 }
    public enum LongEnum : long { Wide = 1L << 40 }

    [Serializable]
    public class Enums
    {
        public ByteEnum b = ByteEnum.C;
        public IntEnum i = IntEnum.X;
        public LongEnum wide = LongEnum.Wide;
        public int after = 1;
    }

    [Serializable]
    public class Containers
    {
        public int[] values = { 1, 2 };
        public List<int> list;
        public bool[] flags = { true, false };
        public string[] names = { "a", null };
        public Vector3[] points = new Vector3[1];
        public Color32[] colors = new Color32[1];
        public List<Inner> inners;
        public Inner[] array = new Inner[2];
        public int[][] jagged;
        public int[,] square;
    }

    [Serializable]
    public class Inner
    {
        public int x = 5;
    }

    [Serializable]
    public class InnerChild : Inner
    {
        public int y = 6;
    }

    [Serializable]
    public struct Point
    {
        public int px, py;
    }

    [Serializable]
    public class Outer
    {
        public Inner inner;
        public Inner declared = new InnerChild();
        public Point point;
        public Outer self;
        public System.Collections.IEnumerable notSerializable;
        public Plain plain = new Plain();
        public AbstractBase abstractField;
        public DateTime time;
    }

    public class Plain { public int p = 1; }
    [Serializable] public abstract class AbstractBase { public int ab = 1; }

    [Serializable]
    public class BaseClass
    {
        public int first = 1;
    }

    [Serializable]
    public class DerivedClass : BaseClass
    {
        public int second = 2;
    }

    [Serializable]
    public class Logged : ISerializationCallbackReceiver
    {
        public static string log = "";
        public string stamp = "initial";
        public LoggedNested nested = new LoggedNested();
        public void OnBeforeSerialize() { log += "before(" + stamp + ");"; stamp = "stamped"; }
        public void OnAfterDeserialize() { log += "after(" + stamp + ");"; }
    }

    [Serializable]
    public class LoggedNested : ISerializationCallbackReceiver
    {
        public int n = 1;
        public void OnBeforeSerialize() { Logged.log += "nestedBefore(" + n + ");"; }
        public void OnAfterDeserialize() { Logged.log += "nestedAfter(" + n + ");"; }
    }

    // Writes another object as JSON while it is being written itself.
    [Serializable]
    public class Reentrant : ISerializationCallbackReceiver
    {
        public string inner;
        public int after = 1;
        public void OnBeforeSerialize() { inner = JsonUtility.ToJson(new Containers()); }
        public void OnAfterDeserialize() {}
    }

    public class Asset : ScriptableObject {}

    [Serializable]
    public class Referrer
    {
        public Object target;
        public Transform transformTarget;
        public GameObject[] objects;
    }

    public class ScoreBehaviour : MonoBehaviour
    {
        public int score = 3;
    }

    public struct PlainStruct
    {
        public int sx;
        public PlainStruct(int value) { sx = value; }
    }

    // Each call answers what the script saw; an exception comes back as "Type:parameter:message".
    public static class Calls
    {
        static string Describe(Exception e)
        {
            ArgumentNullException nullArgument = e as ArgumentNullException;
            if (nullArgument != null)
                return e.GetType().Name + ":" + nullArgument.ParamName;
            return e.GetType().Name + ":" + e.Message;
        }

        static Type Find(string name)
        {
            return name == null ? null : typeof(Calls).Assembly.GetType("JsonTests." + name);
        }

        static object Make(string className)
        {
            return Activator.CreateInstance(Find(className));
        }

        public static string Write(string className, bool pretty)
        {
            try { return JsonUtility.ToJson(className == null ? null : Make(className), pretty); }
            catch (Exception e) { return Describe(e); }
        }

        public static string WriteObject(object value)
        {
            try { return JsonUtility.ToJson(value); } catch (Exception e) { return Describe(e); }
        }

        // A new object read from the text, written back.
        public static string Read(string className, string json)
        {
            try {
                object value = JsonUtility.FromJson(json, Find(className));
                return value == null ? "<null>" : JsonUtility.ToJson(value);
            } catch (Exception e) { return Describe(e); }
        }

        // A fresh object overwritten from the text, written back; an exception is followed by the object as it is.
        public static string Overwrite(string className, string json)
        {
            object value = Make(className);
            try {
                JsonUtility.FromJsonOverwrite(json, value);
                return JsonUtility.ToJson(value);
            } catch (Exception e) { return Describe(e) + " | " + JsonUtility.ToJson(value); }
        }

        public static string OverwriteNull(string json)
        {
            try { JsonUtility.FromJsonOverwrite(json, null); return "no exception"; }
            catch (Exception e) { return Describe(e); }
        }

        public static string Generic()
        {
            IntHolder holder = JsonUtility.FromJson<IntHolder>("{\"a\":41}");
            PlainStruct point = JsonUtility.FromJson<PlainStruct>("{\"sx\":9}");
            return holder.a + "," + point.sx;
        }

        public static string TakeLog() { string taken = Logged.log; Logged.log = ""; return taken; }

        // Null fields take the new objects they were written with.
        public static string NullFieldsAfterWrite()
        {
            Outer outer = new Outer();
            string json = JsonUtility.ToJson(outer);
            return json + " | " + (outer.inner != null) + "," + (outer.self == null);
        }

        // The same list and array objects stay when the counts agree.
        public static string SameCountKeepsArrays()
        {
            Containers containers = new Containers();
            int[] before = containers.values;
            JsonUtility.FromJsonOverwrite("{\"values\":[7,8],\"list\":null}", containers);
            bool same = ReferenceEquals(before, containers.values);
            JsonUtility.FromJsonOverwrite("{\"values\":[9]}", containers);
            return same + "," + ReferenceEquals(before, containers.values) + "," + containers.list.Count;
        }

        public static string References(Object target, Transform transformTarget)
        {
            Referrer referrer = new Referrer();
            referrer.target = target;
            referrer.transformTarget = transformTarget;
            string json = JsonUtility.ToJson(referrer);
            Referrer copy = new Referrer();
            JsonUtility.FromJsonOverwrite(json, copy);
            return json + " | " + (copy.target == target) + "," + (copy.transformTarget == transformTarget);
        }

        // A transform's ID in a field of the game object's class reads as null.
        public static string ReferenceOfAnotherClass(Transform transformTarget)
        {
            Referrer copy = new Referrer();
            int id = transformTarget.GetInstanceID();
            JsonUtility.FromJsonOverwrite("{\"objects\":[{\"m_FileID\":" + id + "}],\"target\":{\"m_FileID\":" + id + "}}", copy);
            return copy.objects.Length + "," + (copy.objects[0] == null) + "," + (copy.target == transformTarget);
        }
    }
}
