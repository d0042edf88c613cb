using OrbelEngine;

namespace CachingTests
{
    // Drives the Caching bindings from managed code; each line is what one group of calls answered.
    public static class CachingCalls
    {
        public static string Run(string url)
        {
            string seen = Caching.ready + " " + Caching.enabled + " " + Caching.compressionEnabled + "\n";
            Caching.expirationDelay = 20000000;
            seen += Caching.expirationDelay + "\n";
            seen += Caching.CleanNamedCache("../x") + " " + Caching.CleanNamedCache("a/b") + " " +
                    Caching.CleanNamedCache("") + " " + Caching.CleanNamedCache("gone\0/..") + "\n";
            seen += Caching.GetVersionFromCache(url) + " " + Caching.DeleteFromCache(url) + "\n";
            Hash128 version = new Hash128(7, 0, 0, 0);
            seen += Caching.IsVersionCached(url, version) + " " + Caching.MarkAsUsed(url, version) + " " +
                    Caching.IsVersionCached(url, new Hash128()) + "\n";
            Caching.maximumAvailableDiskSpace = Caching.spaceOccupied;
            seen += (Caching.spaceUsed > 0) + " " + Caching.spaceFree + " " + Caching.spaceAvailable + "\n";
            foreach (CacheIndex cache in Caching.index)
                seen += cache.name + " " + (cache.bytesUsed == Caching.spaceUsed ? "same" : cache.bytesUsed.ToString()) +
                        " " + (cache.expires > 0) + "\n";
            return seen;
        }

        public static string Clean()
        {
            return Caching.CleanCache().ToString();
        }
    }
}
