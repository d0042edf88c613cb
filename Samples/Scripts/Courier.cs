using System.Collections;
using OrbelEngine;
using OrbelEngine.Experimental.Networking;

namespace Sample {
// Serves a networked game for a moment: starts a server on any free port, reports what it is, and closes it
// again on the next frame. With "port" set it serves on that port until the first player that joined has left
// (holding a quit meanwhile); with "join" set ("address:port") it joins that server instead, reports its player
// and leaves again. It also fetches a text with a web request ("url"; empty: the courtyard's own text in the
// data folder) and logs what arrived; a quit asked before the fetch ended waits for it. With "masterServer" set
// ("address:port") the server registers on that master server and serves until a player came and went (10 s at
// most); a "join" of "list" asks that master server for the hosts instead, reports them and joins the first one
// on 127.0.0.1. Serving, it greets every peer through its view ("Greet", buffered for players that join later)
// and sends each a "parcel" (instantiated on every peer, buffered as well); a client reports the parcel that
// reached it.
public class Courier : MonoBehaviour
{
    public string url;
    public int port;
    public string join;
    public string masterServer;
    public GameObject parcel;
    bool m_Serving;
    bool m_Fetched;
    readonly QuitHold m_QuitHold = new QuitHold();
    // Held while a server waits for its player to come and go, or a client for its welcome.
    readonly QuitHold m_NetworkHold = new QuitHold();
    bool m_NetworkDone = true;
    int m_Guest = -1;
    // Scripts that need the joined connection a while longer; the client leaves once none does.
    internal static int stayers;
    bool m_Leaving;
    bool m_ParcelSeen;

    IEnumerator Start()
    {
        if (join == "list")
            ListHosts();
        else if (!string.IsNullOrEmpty(join))
            Join();
        else {
            m_NetworkDone = port == 0 && string.IsNullOrEmpty(masterServer);
            Network.InitializeServer(4, port, false);
        }
        string address = string.IsNullOrEmpty(url) ? "file://" + Application.dataPath + "/courtyard.txt" : url;
        using (OrbelWebRequest request = OrbelWebRequest.Get(address)) {
            yield return request.Send();
            if (request.isError)
                Debug.Log("Courier could not fetch " + address + ": " + request.error, this);
            else
                Debug.Log("Courier fetched " + request.downloadedBytes + " bytes: " + request.downloadHandler.text, this);
        }
        m_Fetched = true;
        m_QuitHold.Release();
    }

    void Join()
    {
        string host;
        int remotePort;
        if (!SplitAddress(join, out host, out remotePort)) {
            Debug.Log("Courier cannot join \"" + join + "\": it is no address:port", this);
            return;
        }
        m_NetworkDone = false;
        JoinAt(host, remotePort);
    }

    void JoinAt(string host, int remotePort)
    {
        NetworkConnectionError result = Network.Connect(host, remotePort);
        if (result != NetworkConnectionError.NoError)
            NetworkDone();
    }

    static bool SplitAddress(string text, out string host, out int remotePort)
    {
        int colon = text == null ? -1 : text.LastIndexOf(':');
        host = colon > 0 ? text.Substring(0, colon) : "";
        remotePort = 0;
        return colon > 0 && int.TryParse(text.Substring(colon + 1), out remotePort);
    }

    // Names the master server; false (reported) when "masterServer" is no address:port.
    bool UseMasterServer()
    {
        string host;
        int masterPort;
        if (!SplitAddress(masterServer, out host, out masterPort)) {
            Debug.Log("Courier cannot use master server \"" + masterServer + "\": it is no address:port", this);
            return false;
        }
        MasterServer.ipAddress = host;
        MasterServer.port = masterPort;
        return true;
    }

    void ListHosts()
    {
        if (!UseMasterServer())
            return;
        m_NetworkDone = false;
        MasterServer.RequestHostList("Courtyard");
    }

    void OnMasterServerEvent(MasterServerEvent happened)
    {
        if (happened == MasterServerEvent.RegistrationSucceeded)
            Debug.Log("Courier registered (event " + (int)happened + ")", this);
        if (happened != MasterServerEvent.HostListReceived || join != "list")
            return;
        HostData[] hosts = MasterServer.PollHostList();
        if (hosts.Length == 0) {
            Debug.Log("Courier found 0 host(s)", this);
            NetworkDone();
            return;
        }
        HostData first = hosts[0];
        Debug.Log("Courier found " + hosts.Length + " host(s): " + first.gameName + ", " + first.connectedPlayers +
                  " of " + first.playerLimit + " players", this);
        JoinAt("127.0.0.1", first.port);
    }

    void OnFailedToConnectToMasterServer(NetworkConnectionError error)
    {
        Debug.Log("Courier could not reach the master server (" + (int)error + ")", this);
        NetworkDone();
    }

    void NetworkDone()
    {
        m_NetworkDone = true;
        m_NetworkHold.Release();
    }

    void OnServerInitialized()
    {
        Debug.Log("Courier serving: peer type " + (int)Network.peerType + ", player " + Network.player, this);
        // Every peer greets, the server's own scripts first; players that join later get the call from the buffer.
        NetworkView view = GetComponent<NetworkView>();
        if (view != null)
            view.RPC("Greet", RPCMode.AllBuffered, "courtyard", 3);
        if (parcel != null)
            SendParcel();
        bool advertised = !string.IsNullOrEmpty(masterServer);
        m_Serving = port == 0 && !advertised;
        if (advertised && UseMasterServer())
            MasterServer.RegisterHost("Courtyard", "Courier's yard", "");
        else if (advertised)
            NetworkDone();
    }

    // Below the courtyard's floor, out of the camera's view.
    void SendParcel()
    {
        GameObject sent = Network.Instantiate(parcel, new Vector3(0, -50, 0), Quaternion.identity, 0) as GameObject;
        NetworkView view = sent != null ? sent.GetComponent<NetworkView>() : null;
        if (view == null)
            Debug.Log("Courier could not send its parcel", this);
        else
            Debug.Log("Courier sent " + sent.name + ", view " + view.viewID, this);
    }

    // The prefab carries no script of its own, so the client's Courier looks for the clone the server sent.
    void LookForParcel()
    {
        GameObject received = m_ParcelSeen ? null : GameObject.Find("Parcel(Clone)");
        NetworkView view = received != null ? received.GetComponent<NetworkView>() : null;
        if (view == null)
            return;
        m_ParcelSeen = true;
        Debug.Log("Courier received " + received.name + ", view " + view.viewID, this);
    }

    void OnConnectedToServer()
    {
        Debug.Log("Courier joined as player " + Network.player, this);
        m_Leaving = true;
    }

    void OnFailedToConnect(NetworkConnectionError error)
    {
        Debug.Log("Courier could not join " + join + " (" + (int)error + ")", this);
        NetworkDone();
    }

    void OnPlayerConnected(NetworkPlayer player)
    {
        Debug.Log("Courier saw player " + player + " join", this);
        if (m_Guest < 0)
            m_Guest = int.Parse(player.ToString());
    }

    void OnPlayerDisconnected(NetworkPlayer player)
    {
        if ((port == 0 && string.IsNullOrEmpty(masterServer)) || m_NetworkDone || int.Parse(player.ToString()) != m_Guest)
            return;
        Debug.Log("Courier saw player " + player + " leave", this);
        Network.Disconnect();
        NetworkDone();
    }

    void Update()
    {
        m_QuitHold.Tick();
        m_NetworkHold.Tick();
        if (m_Leaving)
            LookForParcel();
        if (m_Leaving && stayers <= 0) {
            m_Leaving = false;
            Network.Disconnect();
            NetworkDone();
        }
        if (!m_Serving)
            return;
        m_Serving = false;
        Network.Disconnect();
    }

    void OnApplicationQuit()
    {
        m_QuitHold.OnQuitAsked(this, m_Fetched);
        m_NetworkHold.OnQuitAsked(this, m_NetworkDone);
    }

    // Disabled or destroyed, it no longer waits for anything.
    void OnDisable()
    {
        m_QuitHold.Release();
        m_NetworkHold.Release();
    }

    [RPC]
    void Greet(string place, int count, NetworkMessageInfo info)
    {
        Debug.Log("Courier greeted by player " + info.sender + ": " + place + " " + count, this);
    }

    void OnDisconnectedFromServer(NetworkDisconnection info) { Debug.Log("Courier closed (" + (int)info + ")", this); }
}
}
