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

        // Whether the ID was allocated to this peer, and the player it was allocated to.
        public bool isMine { get { return INTERNAL_CALL_Internal_IsMine(ref this); } }
        public NetworkPlayer owner
        {
            get { NetworkPlayer player; INTERNAL_CALL_Internal_GetOwner(ref this, out player); return player; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Internal_IsMine(ref NetworkViewID value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_GetOwner(ref NetworkViewID value, out NetworkPlayer player);
    }

    // Who runs a remote call: the low two bits choose the targets, Buffered keeps it for later players.
    public enum RPCMode
    {
        Server = 0,
        Others = 1,
        All = 2,
        OthersBuffered = 5,
        AllBuffered = 6,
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

        // Runs the [RPC] method of that name on the scripts of this object on the peers the mode names, or on one
        // player.
        public void RPC(string name, RPCMode mode, params object[] args) { Internal_RPC(this, name, mode, args); }
        public void RPC(string name, NetworkPlayer target, params object[] args)
        {
            Internal_RPC_Target(this, name, target, args);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_RPC(NetworkView view, string name, RPCMode mode, object[] args);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_RPC_Target(NetworkView view, string name, NetworkPlayer target, object[] args);

        public static NetworkView Find(NetworkViewID viewID) { return INTERNAL_CALL_Find(ref viewID); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern NetworkView INTERNAL_CALL_Find(ref NetworkViewID viewID);
    }
    public struct NetworkMessageInfo
    {
        internal double m_TimeStamp;
        internal NetworkPlayer m_Sender;
        internal NetworkViewID m_ViewID;

        public double timestamp { get { return m_TimeStamp; } }
        public NetworkPlayer sender { get { return m_Sender; } }
        public NetworkView networkView { get { return NetworkView.Find(m_ViewID); } }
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

        // Creates the prefab on every peer (buffered for later players); its views get allocated IDs.
        public static Object Instantiate(Object prefab, Vector3 position, Quaternion rotation, int group)
        {
            return INTERNAL_CALL_Instantiate(prefab, ref position, ref rotation, group);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object INTERNAL_CALL_Instantiate(Object prefab, ref Vector3 position, ref Quaternion rotation,
                                                       int group);
        public static void Destroy(NetworkViewID viewID) { INTERNAL_CALL_Destroy(ref viewID); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Destroy(ref NetworkViewID viewID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DestroyPlayerObjects(NetworkPlayer player);
        public static void RemoveRPCs(NetworkPlayer player)
        {
            NetworkViewID any = new NetworkViewID();
            INTERNAL_CALL_Internal_RemoveRPCs(player, ref any, 0xFFFFFFFF);
        }
        public static void RemoveRPCs(NetworkViewID viewID)
        {
            NetworkPlayer anyone;
            anyone.index = -1;
            INTERNAL_CALL_Internal_RemoveRPCs(anyone, ref viewID, 0xFFFFFFFF);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_RemoveRPCs(NetworkPlayer player, ref NetworkViewID viewID,
                                                             uint channelMask);
        public static NetworkViewID AllocateViewID() { NetworkViewID id; Internal_AllocateViewID(out id); return id; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_AllocateViewID(out NetworkViewID viewID);

        // State sends per second; 0 sends none.
        public static extern float sendRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
