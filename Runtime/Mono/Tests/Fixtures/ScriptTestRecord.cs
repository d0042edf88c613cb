// The shared log and destruction calls of the behaviour tests' script assemblies, compiled into each of them.
using System.Runtime.CompilerServices;

namespace ScriptTests
{
    public static class Record
    {
        static string s_Log = "";
        public static void Add(string call) { s_Log += call + ";"; }
        public static string Take() { string log = s_Log; s_Log = ""; return log; }
    }

    public static class Native
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Destroy(OrbelEngine.Object target);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyImmediate(OrbelEngine.Object target);
    }
}
