using System;
using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    public sealed class BitStream { internal IntPtr m_Ptr; }
    // One advertised server of a master server's host list.
    public sealed class HostData
    {
        public int useNat;
        public string gameType, gameName;
        public int connectedPlayers, playerLimit;
        public string[] ip;
        public int port;
        public bool passwordProtected;
        public string comment, guid;
    }
    public struct NetworkPlayer
    {
        internal int index;
        public override string ToString() { return index.ToString(); }
    }
    public struct NetworkViewID { internal int a, b, c; }
    public struct NetworkMessageInfo
    {
        internal double m_TimeStamp;
        internal NetworkPlayer m_Sender;
        internal NetworkViewID m_ViewID;
    }
    public struct CacheIndex { public string name; public int bytesUsed; public int expires; }
    public struct ProceduralPropertyDescription { public string name; public string label; }

    public enum NetworkPeerType
    {
        Disconnected = 0,
        Server = 1,
        Client = 2,
        Connecting = 3,
    }

    public enum NetworkDisconnection
    {
        LostConnection = 20,
        Disconnected = 19,
    }

    public enum NetworkConnectionError
    {
        NoError = 0,
        RSAPublicKeyMismatch = 21,
        InvalidPassword = 23,
        ConnectionFailed = 15,
        TooManyConnectedPlayers = 18,
        ConnectionBanned = 22,
        AlreadyConnectedToServer = 16,
        AlreadyConnectedToAnotherServer = -1,
        CreateSocketOrThreadFailure = -2,
        IncorrectParameters = -3,
        EmptyConnectTarget = -4,
        InternalDirectConnectFailed = -5,
        NATTargetNotConnected = 69,
        NATTargetConnectionLost = 71,
        NATPunchthroughFailed = 73,
    }

    // The legacy networking: one peer that serves or joins a networked game.
    public sealed class Network
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern NetworkConnectionError InitializeServer(int connections, int listenPort, bool useNat);

        public static NetworkConnectionError Connect(string IP, int remotePort) { return Connect(IP, remotePort, ""); }
        public static NetworkConnectionError Connect(string IP, int remotePort, string password)
        {
            return Internal_ConnectToSingleIP(IP, remotePort, 0, password);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern NetworkConnectionError Internal_ConnectToSingleIP(string IP, int remotePort, int localPort,
                                                                        string password);

        public static void Disconnect() { Disconnect(200); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Disconnect(int timeout);

        public static extern NetworkPeerType peerType
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern NetworkPlayer[] connections
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static NetworkPlayer player
        {
            get {
                NetworkPlayer value;
                value.index = Internal_GetPlayer();
                return value;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetPlayer();
    }
}
