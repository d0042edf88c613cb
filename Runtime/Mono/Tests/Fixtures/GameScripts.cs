// A game assembly for the script-service tests; it references the engine assembly.
using System;
using System.Runtime.CompilerServices;

namespace Game
{
    public static class Calls
    {
        public static int s_Count;

        public static void NoArguments() { s_Count++; }
        public static void Raise() { throw new InvalidOperationException("boom"); }
        public static bool RaiseBool() { throw new InvalidOperationException("bool"); }
        public static int Add(int a, int b) { return a + b; }
        public static bool Not(bool value) { return !value; }
        public static string Echo(string text) { return text; }
        public static int Count() { return s_Count; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Touch(OrbelEngine.Object target);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseLong(int size);

        public static string CatchTouch(OrbelEngine.Object target)
        {
            try { Touch(target); return "returned"; }
            catch (NullReferenceException e) { return "null:" + e.Message; }
        }

        public static string CatchLong(int size)
        {
            try { RaiseLong(size); return null; }
            catch (ArgumentException e) { return e.Message; }
        }
    }

    public class Target
    {
        public int Instance() { return 7; }
    }

    public enum Wide : long { A }
    public class Holder { public Wide wide; }

    public static class LogCounter
    {
        static int s_Messages;
        public static void Hook()
        {
            OrbelEngine.Application.logMessageReceived += (c, s, t) => { s_Messages++; Counted(); };
        }
        // Counts on the native side as well, where the count can still be read after the runtime stopped.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Counted();
        public static int Count() { return s_Messages; }
    }
}

namespace Game
{
    // A script named like an engine class.
    public class Camera : OrbelEngine.MonoBehaviour {}
}

namespace Game
{
    public class Constructed
    {
        public static int s_Made;
        public int value;
        public Constructed() { value = 5; s_Made++; }
        public Constructed(int given) { value = given; }
        public static int Made() { return s_Made; }
    }

    public class Failing
    {
        public Failing() { throw new InvalidOperationException("no"); }
    }
}
