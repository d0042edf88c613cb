using System;
using OrbelEngine;
using Object = OrbelEngine.Object;

namespace BundleTests
{
    // Drives the bundle and manifest bindings from managed code; each call answers with what it saw, one entry per
    // line.
    public static class BundleCalls
    {
        static AssetBundleCreateRequest s_Fresh;
        static AssetBundleCreateRequest s_Old;

        static string Attempt(Func<object> action)
        {
            try {
                object result = action();
                return "ok " + (result == null ? "null" : result.ToString());
            } catch (Exception e) {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        public static string AssetsAndManifest(AssetBundle bundle)
        {
            string seen = bundle.isStreamedSceneAssetBundle + " " + bundle.Contains("AssetBundleManifest") + " " +
                          bundle.Contains("missing") + "\n";
            seen += string.Join(",", bundle.GetAllAssetNames()) + "|" + bundle.GetAllScenePaths().Length + "\n";
            seen += (bundle.mainAsset == null) + "\n";
            AssetBundleManifest manifest = bundle.LoadAsset<AssetBundleManifest>("AssetBundleManifest");
            seen += (manifest != null) + "\n";
            seen += string.Join(",", manifest.GetAllAssetBundles()) + "|" +
                    string.Join(",", manifest.GetAllAssetBundlesWithVariant()) + "\n";
            seen += string.Join(",", manifest.GetAllDependencies("A")) + "|" +
                    string.Join(",", manifest.GetDirectDependencies("c")) + "\n";
            seen += manifest.GetAssetBundleHash("b").isValid + " " + manifest.GetAssetBundleHash("zz").isValid + "\n";
            AssetBundleRequest request = bundle.LoadAssetAsync("assetbundlemanifest", typeof(AssetBundleManifest));
            seen += request.isDone + " " + (request.asset == manifest) + " " + request.allAssets.Length + "\n";
            seen += bundle.LoadAssetWithSubAssets("AssetBundleManifest", typeof(Object)).Length + " " +
                    bundle.LoadAllAssets().Length + " " + (bundle.LoadAsset("missing") == null) + "\n";
            seen += Attempt(() => bundle.LoadAsset("", typeof(Object))) + "\n";
            return seen;
        }

        // "True" or "False" for each of the names, separated by "|", one answer a line.
        public static string ContainsEach(AssetBundle bundle, string names)
        {
            string seen = "";
            foreach (string name in names.Split('|'))
                seen += bundle.Contains(name) + "\n";
            return seen;
        }

        public static string Scenes(AssetBundle bundle)
        {
            string seen = bundle.isStreamedSceneAssetBundle + " " + string.Join(",", bundle.GetAllScenePaths()) + "|" +
                          bundle.GetAllAssetNames().Length + "\n";
            seen += Attempt(() => bundle.LoadAsset("level1")) + "\n";
            seen += Attempt(() => bundle.LoadAssetAsync("level1", typeof(Object))) + "\n";
            seen += Attempt(() => bundle.LoadAssetWithSubAssets("level1", typeof(Object))) + "\n";
            seen += Attempt(() => bundle.LoadAllAssetsAsync(typeof(Object))) + "\n";
            return seen;
        }

        // Null data gives no request; a file load starts and is not done in the frame it started in; a bundle of
        // the first layout loads once its checks are off.
        public static string StartLoads(string path, string oldPath)
        {
            string seen = (AssetBundle.LoadFromMemoryAsync(null) == null) + " " +
                          (AssetBundle.LoadFromMemory(null) == null) + "\n";
            s_Fresh = AssetBundle.LoadFromFileAsync(path);
            s_Old = AssetBundle.LoadFromFileAsync(oldPath);
            s_Old.DisableCompatibilityChecks();
            seen += s_Fresh.isDone + " " + (s_Fresh.assetBundle == null) + "\n";
            return seen;
        }

        public static bool LoadsDone() { return s_Fresh.isDone && s_Old.isDone; }

        public static string FinishLoads(byte[] bytes)
        {
            AssetBundle fresh = s_Fresh.assetBundle;
            AssetBundle old = s_Old.assetBundle;
            string seen =
                fresh.LoadAsset<TextAsset>("greeting").text + " " + old.LoadAsset<TextAsset>("greeting").text + "\n";
            seen += string.Join(",", fresh.LoadAsset<TextAsset>("greeting").bytes) + "\n";
            TextAsset kept = old.LoadAsset<TextAsset>("greeting");
            fresh.Unload(true);
            old.Unload(false);
            seen += (s_Fresh.assetBundle == null) + " " + kept.text + "\n";
            AssetBundle fromMemory = AssetBundle.LoadFromMemory(bytes);
            seen +=
                fromMemory.LoadAsset<TextAsset>("greeting").text + " " + fromMemory.GetAllAssetNames().Length + "\n";
            fromMemory.Unload(true);
            seen += Attempt(() => fromMemory.GetAllAssetNames()) + "\n";
            return seen;
        }
    }
}
