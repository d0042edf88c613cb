using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // The disk cache of downloaded asset bundles.
    public sealed class Caching
    {
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool compressionEnabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool ready
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern long spaceOccupied
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern long spaceUsed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern long spaceFree
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern long spaceAvailable
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern long maximumAvailableDiskSpace
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int expirationDelay
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern CacheIndex[] index
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CleanCache();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CleanNamedCache(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool DeleteFromCache(string url);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetVersionFromCache(string url);

        public static bool IsVersionCached(string url, Hash128 hash) { return INTERNAL_CALL_IsVersionCached(url, ref hash); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_IsVersionCached(string url, ref Hash128 hash);

        public static bool MarkAsUsed(string url, Hash128 hash) { return INTERNAL_CALL_MarkAsUsed(url, ref hash); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_MarkAsUsed(string url, ref Hash128 hash);
    }
}
