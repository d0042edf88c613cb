using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // What machine runs the game.
    public sealed class SystemInfo
    {
        public static extern string operatingSystem
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string processorType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        // Megahertz.
        public static extern int processorFrequency
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int processorCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        // Megabytes.
        public static extern int systemMemorySize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string deviceName
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string deviceModel
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}
