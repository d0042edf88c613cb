using System;
using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // Script objects to JSON text and back: the serializable fields of plain classes and structs, and of scripts
    // deriving from MonoBehaviour or ScriptableObject.
    public static class JsonUtility
    {
        public static string ToJson(object obj) { return ToJson(obj, false); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string ToJson(object obj, bool prettyPrint);

        public static T FromJson<T>(string json) { return (T)FromJson(json, typeof(T)); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern object FromJson(string json, Type type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void FromJsonOverwrite(string json, object objectToOverwrite);
    }
}
