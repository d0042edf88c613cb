using System;
using System.Runtime.CompilerServices;
using System.Threading;

namespace ThreadFaults
{
    public class ThrowsWhenFinalized
    {
        ~ThrowsWhenFinalized()
        {
            throw new InvalidOperationException("finalizer fault");
        }
    }

    // Exceptions that nothing catches, on threads the runtime runs.
    public static class Faults
    {
        // Starts a thread whose exception nothing catches; true when the thread ended within ten seconds.
        public static bool RunThrowingThread()
        {
            Thread thread = new Thread(() => { throw new InvalidOperationException("script thread fault"); });
            thread.Start();
            return thread.Join(10000);
        }

        public static void DropThrowingFinalizable()
        {
            MakeGarbage();
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static void MakeGarbage()
        {
            new ThrowsWhenFinalized();
        }

        public static int Answer()
        {
            return 42;
        }
    }
}
