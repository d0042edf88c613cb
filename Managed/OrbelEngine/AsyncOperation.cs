using System;
using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // An operation the engine finishes later; a coroutine can yield it. The engine fills m_Ptr.
    public partial class AsyncOperation
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalDestroy();
        ~AsyncOperation() { InternalDestroy(); }

        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float progress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int priority
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool allowSceneActivation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
