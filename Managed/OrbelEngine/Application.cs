using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrbelEngine
{
    public enum RuntimePlatform { WindowsPlayer = 2 }
    public enum NetworkReachability { NotReachable = 0, ReachableViaCarrierDataNetwork = 1, ReachableViaLocalAreaNetwork = 2 }
    public enum StackTraceLogType { None = 0, ScriptOnly = 1, Full = 2 }
    public enum ThreadPriority { Low = 0, BelowNormal = 1, Normal = 2, High = 4 }
    public enum UserAuthorization { WebCam = 1, Microphone = 2 }
    public enum SystemLanguage
    {
        Afrikaans = 0, Arabic = 1, Basque = 2, Belarusian = 3, Bulgarian = 4, Catalan = 5, Chinese = 6, Czech = 7,
        Danish = 8, Dutch = 9, English = 10, Estonian = 11, Faroese = 12, Finnish = 13, French = 14, German = 15,
        Greek = 16, Hebrew = 17, Hungarian = 18, Icelandic = 19, Indonesian = 20, Italian = 21, Japanese = 22,
        Korean = 23, Latvian = 24, Lithuanian = 25, Norwegian = 26, Polish = 27, Portuguese = 28, Romanian = 29,
        Russian = 30, SerboCroatian = 31, Slovak = 32, Slovenian = 33, Spanish = 34, Swedish = 35, Thai = 36,
        Turkish = 37, Ukrainian = 38, Vietnamese = 39, Unknown = 42
    }

    public sealed partial class Application
    {
        public delegate void AdvertisingIdentifierCallback(string advertisingId, bool trackingEnabled, string errorMsg);

        public static extern bool isLoadingLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int levelCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isEditor { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isBatchmode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern bool isHumanControllingUs { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern bool isRunningUnitTests { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern RuntimePlatform platform { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern NetworkReachability internetReachability { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string orbelVersion { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int streamedBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string dataPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string streamingAssetsPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string temporaryCachePath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern SystemLanguage systemLanguage { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string webSecurityHostUrl { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool webSecurityEnabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int installMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int sandboxType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isLoomtrack { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern StackTraceLogType stackTraceLogType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern ThreadPriority backgroundLoadingPriority
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool runInBackground
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // -1: no target.
        public static extern int targetFrameRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetBuildOrbelVersion();
        public static extern bool submitAnalytics { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isShowingSplashScreen { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string srcValue { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string absoluteURL { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string version { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string bundleIdentifier { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string productName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string companyName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string cloudProjectId { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetStreamProgressForLevel(int levelIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetStreamProgressForLevelByName(string levelName);
        public static float GetStreamProgressForLevel(string levelName) { return GetStreamProgressForLevelByName(levelName); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CanStreamedLevelBeLoaded(int levelIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CanStreamedLevelBeLoadedByName(string levelName);
        public static bool CanStreamedLevelBeLoaded(string levelName) { return CanStreamedLevelBeLoadedByName(levelName); }

        // The file must lie inside the current, persistent-data or temporary-cache folder.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CaptureScreenshot(string filename, int superSize);
        public static void CaptureScreenshot(string filename) { CaptureScreenshot(filename, 0); }

        // Opens http, https and mailto addresses with the desktop's handler.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void OpenURL(string url);
        public static void ExternalCall(string functionName, params object[] args) { Internal_ExternalCall(functionName); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_ExternalCall(string script);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DontDestroyOnLoad(Object target);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ForceCrash(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool HasARGV(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string GetValueForARGV(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetNumericOrbelVersion(string version);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool RequestAdvertisingIdentifierAsync(AdvertisingIdentifierCallback delegateMethod);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern AsyncOperation RequestUserAuthorization(UserAuthorization mode);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool HasUserAuthorization(UserAuthorization mode);
        // Only the engine's own authorization dialog answers a request.
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void ReplyToUserAuthorizationRequest(bool reply, bool remember);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetUserAuthorizationRequestMode_Internal();

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLogCallbackDefined(bool defined);
        public static void RegisterLogCallback(LogCallback handler) { logMessageReceived += handler; SetLogCallbackDefined(true); }
    }

    // Runs the methods of a persistent listener list on their target.
    static class WeakListenerBindings
    {
        // The handle's target is an array of RuntimeMethodHandle.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void InvokeCallbacks(object inst, IntPtr methodsHandle, object[] parameters);

        internal static void Invoke(object target, MethodInfo[] methods, object[] parameters)
        {
            var handles = new RuntimeMethodHandle[methods.Length];
            for (int i = 0; i < methods.Length; ++i)
                handles[i] = methods[i].MethodHandle;
            GCHandle handle = GCHandle.Alloc(handles);
            try { InvokeCallbacks(target, GCHandle.ToIntPtr(handle), parameters); }
            finally { handle.Free(); }
        }
    }
}
