using System;

namespace OrbelEngine
{
    public sealed class BitStream { internal IntPtr m_Ptr; }
    public sealed class HostData
    {
        public bool useNat;
        public string gameType, gameName, comment, guid;
        public int connectedPlayers, playerLimit, port;
        public string[] ip;
        public bool passwordProtected;
    }
    public struct NetworkPlayer { internal int index; }
    public struct NetworkViewID { internal int a, b, c; }
    public struct NetworkMessageInfo
    {
        internal double m_TimeStamp;
        internal NetworkPlayer m_Sender;
        internal NetworkViewID m_ViewID;
    }
    public struct CacheIndex { public string name; public int bytesUsed; public int expires; }
    public struct ProceduralPropertyDescription { public string name; public string label; }
}
