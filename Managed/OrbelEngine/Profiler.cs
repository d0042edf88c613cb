using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // This build has no sampling profiler: the switches report so and stay off; the memory totals are real.
    public sealed class Profiler
    {
        public static extern bool supported { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string logFile
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool enableBinaryLog
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int maxNumberOfSamplesPerFrame
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern uint usedHeapSize { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void AddFramesFromFile(string file);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BeginSample(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BeginSampleOnly(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void EndSample();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetRuntimeMemorySize(Object o);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern uint GetMonoHeapSize();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern uint GetMonoUsedSize();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern uint GetTotalAllocatedMemory();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern uint GetTotalReservedMemory();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern uint GetTotalUnusedReservedMemory();
    }
}
