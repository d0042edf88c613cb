using System;
using System.Runtime.CompilerServices;

namespace OrbelEngine.Cloud.Service
{
    public enum CloudServiceType
    {
        UnknownType = 0,
        Analytics = 1,
        EditorAnalytics = 2,
    }

    [Flags]
    public enum CloudEventFlags
    {
        None = 0,
        SendNow = 1,
        SaveNow = 2,
    }

    // How the dispatcher sends: read by the native side in this field order.
    public class CloudServiceConfig
    {
        public uint maxEventsPerBatch = 1;
        public uint archiveExpirySeconds = 2592000;
        public uint maxContinuousRequests = 20;
        public int continuousRequestPauseSeconds = 60;
        public string headerKey = "header";
        public string eventsKey = "events";
        public string eventsUrl = "";
        public int[] retryIntervalsSeconds = new int[0];
    }

    // One cloud service of a kind: holds a reference on the native handler through m_Ptr (0 when none).
    public class CloudService : IDisposable
    {
        internal IntPtr m_Ptr;

        public CloudService(CloudServiceType serviceType) { InternalCreate(serviceType); }
        ~CloudService() { InternalDestroy(); }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalCreate(CloudServiceType serviceType);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalDestroy();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool Initialize(string projectId);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool StartEventHandler(string sessionInfo, int maxNumberOfEventInQueue, int maxEventTimeoutInSec);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool PauseEventHandler(bool flushEvents);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool StopEventHandler();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool QueueEvent(string eventData, CloudEventFlags flags);

        // headers: name, value, name, value...
        public bool StartEventDispatcher(CloudServiceConfig serviceConfig, string[] headers) { return InternalStartEventDispatcher(serviceConfig, headers); }
        // The callback is an instance method of the target taking (string fileName, string etag, bool modified, int responseCode).
        public bool SaveFileFromServer(string fileName, string url, string[] headers, object callbackTarget, string callbackMethod)
        {
            return InternalSaveFileFromServer(fileName, url, headers, callbackTarget, callbackMethod);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern bool InternalStartEventDispatcher(CloudServiceConfig serviceConfig, string[] headers);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool PauseEventDispatcher();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool StopEventDispatcher();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ResetNetworkRetryIndex();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool InternalSaveFileFromServer(string fileName, string url, string[] headers, object callbackTarget, string callbackMethod);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool SaveFile(string fileName, string data);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string RestoreFile(string fileName);

        public extern string serviceFolderName
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}
