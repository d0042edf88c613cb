using System;
using OrbelEngine;

namespace ApiTests
{
    // Logs an exception it threw, with the component as its context.
    public static class DebugLogCalls
    {
        public static void ThrowAndLog(Component context)
        {
            try {
                PutOutTheLantern();
            } catch (Exception e) {
                Debug.LogException(e, context);
            }
        }

        static void PutOutTheLantern() { throw new InvalidOperationException("The lantern went out"); }
    }
}
