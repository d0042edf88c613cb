using System;
using System.Runtime.CompilerServices;

namespace OrbelEngine.Networking
{
    public enum NetworkEventType
    {
        DataEvent = 0,
        ConnectEvent = 1,
        DisconnectEvent = 2,
        Nothing = 3,
        BroadcastEvent = 4,
    }

    // Owns one native connection configuration through m_Ptr.
    public sealed class ConnectionConfigInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        public ConnectionConfigInternal() { InitWrapper(); }
        ~ConnectionConfigInternal() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitWrapper();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern byte AddChannel(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool InitPacketSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxConnectionAttempt(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitFragmentSize(ushort value);
    }

    // Owns one native host topology through m_Ptr.
    public sealed class HostTopologyInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        public HostTopologyInternal(ConnectionConfigInternal defaultConfig, int maxDefaultConnections)
        {
            InitWrapper(defaultConfig, maxDefaultConnections);
        }
        ~HostTopologyInternal() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitWrapper(ConnectionConfigInternal config, int maxDefaultConnections);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
    }

    public static class NetworkTransport
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void InitWithNoParameters();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Shutdown();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int AddHostWrapper(HostTopologyInternal topology, string ip, int port, int minTimeout, int maxTimeout);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int AddHostWrapperWithoutIp(HostTopologyInternal topology, int port, int minTimeout, int maxTimeout);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool RemoveHost(int hostId);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int Connect(int hostId, string address, int port, int exceptionConnectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool Disconnect(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SendWrapper(int hostId, int connectionId, int channelId, byte[] buffer, int size,
                                              out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern NetworkEventType Receive(out int hostId, out int connectionId, out int channelId, byte[] buffer, int bufferSize, out int receivedSize, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern NetworkEventType ReceiveFromHost(int hostId, out int connectionId, out int channelId, byte[] buffer, int bufferSize, out int receivedSize, out byte error);
    }
}
