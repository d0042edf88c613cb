using System;
using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // The state stream a view hands to OnSerializeNetworkView; it reaches the engine only during that call.
    public sealed class BitStream
    {
        internal IntPtr m_Ptr;

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Serializei(ref int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Serializef(ref float value, float maxDelta);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Serializev(BitStream self, ref Vector3 value, float maxDelta);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Serializeq(BitStream self, ref Quaternion value, float maxDelta);

        public void Serialize(ref int value) { Serializei(ref value); }
        public void Serialize(ref float value) { Serializef(ref value, 0.00001F); }
        public void Serialize(ref float value, float maxDelta) { Serializef(ref value, maxDelta); }
        public void Serialize(ref Vector3 value) { INTERNAL_CALL_Serializev(this, ref value, 0.00001F); }
        public void Serialize(ref Vector3 value, float maxDelta) { INTERNAL_CALL_Serializev(this, ref value, maxDelta); }
        public void Serialize(ref Quaternion value) { INTERNAL_CALL_Serializeq(this, ref value, 0.00001F); }
        public void Serialize(ref Quaternion value, float maxDelta)
        {
            INTERNAL_CALL_Serializeq(this, ref value, maxDelta);
        }

        public extern bool isReading
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool isWriting
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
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
    public struct NetworkViewID
    {
        internal int a, b, c;

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string INTERNAL_CALL_Internal_GetString(ref NetworkViewID value);
        public override string ToString() { return INTERNAL_CALL_Internal_GetString(ref this); }
    }

    public enum NetworkStateSynchronization
    {
        Off = 0,
        ReliableDeltaCompressed = 1,
        Unreliable = 2,
    }

    // Makes its game object take part in the networked game: it names the object and synchronises the state of
    // the observed component.
    public sealed class NetworkView : Behaviour
    {
        public extern Component observed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern NetworkStateSynchronization stateSynchronization
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetViewID(out NetworkViewID viewID);
        public NetworkViewID viewID
        {
            get { NetworkViewID value; Internal_GetViewID(out value); return value; }
        }
        public extern int group
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool SetScope(NetworkPlayer player, bool relevancy);
    }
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

        // State sends per second; 0 sends none.
        public static extern float sendRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
