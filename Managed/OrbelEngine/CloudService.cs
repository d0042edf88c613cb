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

        public extern string serviceFolderName
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}
