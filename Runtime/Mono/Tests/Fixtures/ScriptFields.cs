// Script classes for the field-transfer tests; built against the engine assembly.
using System;
using System.Collections.Generic;
using OrbelEngine;

namespace Game
{
    public enum ByteEnum : byte { A, B, C }
    public enum IntEnum { X, Y, Z = 70000 }
    public enum ShortEnum : short { P, Q }
    public delegate void Handler();

    // One field of every plain value kind, in the order of the kinds.
    public class AllKinds : MonoBehaviour
    {
        public bool flag;
        public char letter;
        public sbyte tiny;
        public byte small;
        public short shortValue;
        public ushort ushortValue;
        public int number;
        public uint unsignedNumber;
        public long longValue;
        public ulong ulongValue;
        public float single;
        public double precise;
        public string text;
        public Vector2 v2;
        public Vector3 v3;
        public Vector4 v4;
        public Rect rect;
        public Quaternion rotation;
        public Matrix4x4 matrix;
        public Bounds bounds;
        public Color color;
        public Color32 color32;
        public LayerMask mask;
        public ByteEnum byteEnum;
        public IntEnum intEnum;
    }

    public class TwoBytes : MonoBehaviour
    {
        public byte first;
        public byte second;
    }

    public class Selection : MonoBehaviour
    {
        public int visible;
        int hidden;
        [SerializeField] int kept;
        public static int shared;
        public readonly int fixedValue;
        public const int Constant = 3;
        [NonSerialized] public int skipped;
        [NonSerialized, SerializeField] public int skippedAnyway;
        public Handler handler;
        public event Handler happened;
        public ShortEnum wide;
        public ByteEnum narrow;
        public IntEnum normal;
        public Selection self;
        public int[] numbers;

        public void Use() { hidden = kept; if (happened != null) happened(); }
    }

    [SerializePrivateVariables]
    public class PrivateKept : MonoBehaviour
    {
        int secret;
        public int Secret { get { return secret; } }
    }

    public class BaseFields : MonoBehaviour
    {
        public int first;
        public int second;
    }

    public class DerivedFields : BaseFields
    {
        public int third;
    }

    public class Chain
    {
        public int number;
        public string text;
        public Chain self;
        public Link next;
        public int[] list;
    }

    public class Link
    {
        public Chain back;
    }

    public class Callbacks : MonoBehaviour, ISerializationCallbackReceiver
    {
        public int value;
        public int before;
        public int after;
        public int valueSeenAfter;

        public void OnBeforeSerialize() { before++; value += 100; }
        public void OnAfterDeserialize() { after++; valueSeenAfter = value; }
    }

    public class Throwing : MonoBehaviour, ISerializationCallbackReceiver
    {
        public int value;
        public void OnBeforeSerialize() { throw new InvalidOperationException("before"); }
        public void OnAfterDeserialize() { throw new InvalidOperationException("after"); }
    }

    public class Empty : MonoBehaviour
    {
    }

    // What the mutation harness writes and reads back.
    public class Mutated : MonoBehaviour
    {
        public bool flag;
        public int number;
        public string text;
        public long longValue;
        public float single;
        public Vector3 v3;
        public Matrix4x4 matrix;
        public string label;
        public Bounds bounds;
        public Color32 color32;
        public LayerMask mask;
        public double precise;
        public char letter;
        public IntEnum intEnum;
    }

    // Arrays and lists of value kinds.
    public class Containers : MonoBehaviour
    {
        public bool[] flags;
        public short[] shorts;
        public byte[] bytes;
        public int[] numbers;
        public float[] floats;
        public long[] longs;
        public Matrix4x4[] matrices;
        public Color32[] colors;
        public string[] texts;
        public IntEnum[] enums;
        public List<int> list;
        public List<Vector3> points;
    }

    public class References : MonoBehaviour
    {
        public Transform target;
        public Transform[] targets;
        public List<GameObject> objects;
    }

    // The same field name holding another class.
    public class OtherReference : MonoBehaviour
    {
        public Containers target;
    }

    [Serializable]
    public class Pair
    {
        public int first;
        public int second = 9;
    }

    [Serializable]
    public struct Point
    {
        public int x;
        public float y;
    }

    [Serializable]
    public class Anchor
    {
        public Transform where;
    }

    public class PlainPair
    {
        public int a;
    }

    [Serializable]
    public abstract class AbstractPair
    {
        public int a;
    }

    public interface IShape {}

    public class Nested : MonoBehaviour
    {
        public Pair pair;
        public Point point;
        public PlainPair plain;
        public AbstractPair abstractPair;
        public IShape shape;
        public Pair[] pairs;
        public List<Point> points;
        public Anchor anchor;
    }

    // Containers that are never serialized.
    public class Unserialized : MonoBehaviour
    {
        public int[,] grid;
        public int[][] jagged;
        public List<List<int>> lists;
        public List<int>[] arrayOfLists;
        public Dictionary<int, int> map;
        public Handler[] handlers;
        public IShape[] shapes;
    }

    // Fields of the classes the engine stores as values.
    public class Wrapped : MonoBehaviour
    {
        public RectOffset margin;
        public Gradient glow;
        public AnimationCurve flicker;
        public RectOffset[] margins;
        public Gradient[] glows;
        public AnimationCurve[] curves;
        public List<RectOffset> offsetList;
    }

    // Stands in for the GUI's style class: the tests publish it as the GUI module's style class and bind its calls.
    [System.Runtime.InteropServices.StructLayout(System.Runtime.InteropServices.LayoutKind.Sequential)]
    public sealed class TestStyle
    {
        internal System.IntPtr m_Ptr;
        public int afterReads;
        public static int totalAfterReads;
        public TestStyle() { made++; Init(); }
        ~TestStyle() { Cleanup(); }
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        extern void Init();
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        extern void Cleanup();
        // How many styles had been made when this style's step ran: an array's steps run once every element is
        // made and stored, so its elements all see the same count.
        public static int made;
        public int madeAtStep = -1;
        void InternalOnAfterDeserialize()
        {
            afterReads++;
            totalAfterReads++;
            madeAtStep = made;
        }
    }

    public class Styled : MonoBehaviour
    {
        public TestStyle style;
        public TestStyle[] styles;
    }
}
