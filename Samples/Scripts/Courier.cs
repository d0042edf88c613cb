using System.Collections;
using OrbelEngine;
using OrbelEngine.Experimental.Networking;

namespace Sample {
// Serves a networked game for a moment: starts a server on any free port, reports what it is, and closes it
// again on the next frame. With "port" set it serves on that port until the first player that joined has left
// (holding a quit meanwhile); with "join" set ("address:port") it joins that server instead, reports its player
// and leaves again. It also fetches a text with a web request ("url"; empty: the courtyard's own text in the
// data folder) and logs what arrived; a quit asked before the fetch ended waits for it.
public class Courier : MonoBehaviour
{
    public string url;
    public int port;
    public string join;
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

    IEnumerator Start()
    {
        if (!string.IsNullOrEmpty(join))
            Join();
        else {
            m_NetworkDone = port == 0;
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
        int colon = join.LastIndexOf(':');
        int remotePort;
        if (colon <= 0 || !int.TryParse(join.Substring(colon + 1), out remotePort)) {
            Debug.Log("Courier cannot join \"" + join + "\": it is no address:port", this);
            return;
        }
        m_NetworkDone = false;
        NetworkConnectionError result = Network.Connect(join.Substring(0, colon), remotePort);
        if (result != NetworkConnectionError.NoError)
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
        m_Serving = port == 0;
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
        if (port == 0 || m_NetworkDone || int.Parse(player.ToString()) != m_Guest)
            return;
        Debug.Log("Courier saw player " + player + " leave", this);
        Network.Disconnect();
        NetworkDone();
    }

    void Update()
    {
        m_QuitHold.Tick();
        m_NetworkHold.Tick();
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

    void OnDisconnectedFromServer(NetworkDisconnection info) { Debug.Log("Courier closed (" + (int)info + ")", this); }
}
}
