using System;
using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // A loaded asset bundle: its assets by path, short name or file name, its main asset and, for a bundle of
    // scenes, its scene paths.
    public sealed partial class AssetBundle : Object
    {
        // Loads from bytes (copied) or a file, now or over later frames; a crc of 0 checks nothing. Null, with the
        // reason logged, when the data is no bundle the player can load.
        public static AssetBundleCreateRequest LoadFromMemoryAsync(byte[] binary) { return LoadFromMemoryAsync(binary, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AssetBundleCreateRequest LoadFromMemoryAsync(byte[] binary, uint crc);
        public static AssetBundle LoadFromMemory(byte[] binary) { return LoadFromMemory(binary, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AssetBundle LoadFromMemory(byte[] binary, uint crc);
        public static AssetBundleCreateRequest LoadFromFileAsync(string path) { return LoadFromFileAsync(path, 0, 0); }
        public static AssetBundleCreateRequest LoadFromFileAsync(string path, uint crc) { return LoadFromFileAsync(path, crc, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AssetBundleCreateRequest LoadFromFileAsync(string path, uint crc, ulong offset);
        public static AssetBundle LoadFromFile(string path) { return LoadFromFile(path, 0, 0); }
        public static AssetBundle LoadFromFile(string path, uint crc) { return LoadFromFile(path, crc, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AssetBundle LoadFromFile(string path, uint crc, ulong offset);

        // Gives the bundle's files back; with unloadAllLoadedObjects its loaded objects are destroyed too, else
        // they stay and a new load of the bundle makes new ones.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Unload(bool unloadAllLoadedObjects);

        public extern Object mainAsset { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isStreamedSceneAssetBundle { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool Contains(string name);

        [Obsolete("Method Load has been deprecated. Use LoadAsset instead.", true)]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Object Load(string name);
        [Obsolete("Method LoadAsync has been deprecated. Use LoadAssetAsync instead.", true)]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AssetBundleRequest LoadAsync(string name, Type type);
        [Obsolete("Method LoadAll has been deprecated. Use LoadAllAssets instead.", true)]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Object[] LoadAll(Type type);

        public Object LoadAsset(string name) { return LoadAsset(name, typeof(Object)); }
        public T LoadAsset<T>(string name) where T : Object { return (T)LoadAsset(name, typeof(T)); }
        public Object LoadAsset(string name, Type type)
        {
            CheckArguments(name, type);
            return LoadAsset_Internal(name, type);
        }
        public AssetBundleRequest LoadAssetAsync(string name) { return LoadAssetAsync(name, typeof(Object)); }
        public AssetBundleRequest LoadAssetAsync(string name, Type type)
        {
            CheckArguments(name, type);
            return LoadAssetAsync_Internal(name, type);
        }
        public Object[] LoadAssetWithSubAssets(string name) { return LoadAssetWithSubAssets(name, typeof(Object)); }
        public Object[] LoadAssetWithSubAssets(string name, Type type)
        {
            CheckArguments(name, type);
            return LoadAssetWithSubAssets_Internal(name, type);
        }
        public AssetBundleRequest LoadAssetWithSubAssetsAsync(string name, Type type)
        {
            CheckArguments(name, type);
            return LoadAssetWithSubAssetsAsync_Internal(name, type);
        }
        public Object[] LoadAllAssets() { return LoadAllAssets(typeof(Object)); }
        public Object[] LoadAllAssets(Type type)
        {
            if (type == null)
                throw new NullReferenceException("The input type cannot be null.");
            return LoadAssetWithSubAssets_Internal("", type);
        }
        public AssetBundleRequest LoadAllAssetsAsync(Type type)
        {
            if (type == null)
                throw new NullReferenceException("The input type cannot be null.");
            return LoadAssetWithSubAssetsAsync_Internal("", type);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllAssetNames();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllScenePaths();

        static void CheckArguments(string name, Type type)
        {
            if (name == null)
                throw new NullReferenceException("The input asset name cannot be null.");
            if (name.Length == 0)
                throw new ArgumentException("The input asset name cannot be empty.");
            if (type == null)
                throw new NullReferenceException("The input type cannot be null.");
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Object LoadAsset_Internal(string name, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern AssetBundleRequest LoadAssetAsync_Internal(string name, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Object[] LoadAssetWithSubAssets_Internal(string name, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern AssetBundleRequest LoadAssetWithSubAssetsAsync_Internal(string name, Type type);
    }

    // A bundle load; its bundle is there once it is done (null when it failed).
    public sealed partial class AssetBundleCreateRequest
    {
        public extern AssetBundle assetBundle { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Lets a bundle built for an older runtime load; only before the load finishes.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DisableCompatibilityChecks();
    }

    // An asset load out of a bundle; its results are there once it is done.
    public sealed partial class AssetBundleRequest
    {
        public extern Object asset { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Object[] allAssets { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    // The names, variants, hashes and dependencies of a set of bundles, as the build stored them.
    public sealed class AssetBundleManifest : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllAssetBundles();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllAssetBundlesWithVariant();
        public Hash128 GetAssetBundleHash(string assetBundleName)
        {
            Hash128 value;
            INTERNAL_CALL_GetAssetBundleHash(this, assetBundleName, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetAssetBundleHash(AssetBundleManifest self, string assetBundleName,
                                                            out Hash128 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetDirectDependencies(string assetBundleName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllDependencies(string assetBundleName);
    }
}
