using System;
using System.Collections;
using System.Reflection;

namespace OrbelEngine
{
    public class YieldInstruction {}

    public sealed partial class Coroutine : YieldInstruction { internal IntPtr m_Ptr; }
    public sealed class WaitForSeconds : YieldInstruction
    {
        internal float m_Seconds;
        public WaitForSeconds(float seconds) { m_Seconds = seconds; }
    }
    public sealed class WaitForFixedUpdate : YieldInstruction {}
    public sealed class WaitForEndOfFrame : YieldInstruction {}

    public partial class AsyncOperation : YieldInstruction { internal IntPtr m_Ptr; }
    public class ResourceRequest : AsyncOperation { internal string m_Path; internal Type m_Type; }
    public sealed partial class AssetBundleRequest : AsyncOperation {}
    public sealed partial class AssetBundleCreateRequest : AsyncOperation {}

    // The engine's calls into coroutines and into script methods by name.
    static class SetupCoroutine
    {
        // Advances the coroutine; its yielded value is written to the engine's slot.
        unsafe static bool InvokeMoveNext(IEnumerator enumerator, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            bool hasNext = enumerator.MoveNext();
            *(bool*)returnValueAddress = hasNext;
            return hasNext;
        }

        static object InvokeMember(object behaviour, string name, object argument)
        {
            object[] arguments = argument == null ? null : new object[] { argument };
            return behaviour.GetType().InvokeMember(name,
                BindingFlags.InvokeMethod | BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic,
                null, behaviour, arguments, null, null, null);
        }
    }
}
