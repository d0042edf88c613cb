using System.Collections;
using OrbelEngine;
using OrbelEngine.Experimental.Networking;

namespace Sample {
// Serves a networked game for a moment: starts a server on any free port, reports what it is, and closes it
// again on the next frame. It also fetches a text with a web request ("url"; empty: the courtyard's own text in the
// data folder) and logs what arrived; a quit asked before the fetch ended waits for it.
public class Courier : MonoBehaviour
{
    public string url;
    bool m_Serving;
    bool m_Fetched;
    readonly QuitHold m_QuitHold = new QuitHold();

    IEnumerator Start()
    {
        Network.InitializeServer(4, 0, false);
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

    void OnServerInitialized()
    {
        Debug.Log("Courier serving: peer type " + (int)Network.peerType + ", player " + Network.player, this);
        m_Serving = true;
    }

    void Update()
    {
        m_QuitHold.Tick();
        if (!m_Serving)
            return;
        m_Serving = false;
        Network.Disconnect();
    }

    void OnApplicationQuit() { m_QuitHold.OnQuitAsked(this, m_Fetched); }

    // Disabled or destroyed, it no longer waits for anything.
    void OnDisable() { m_QuitHold.Release(); }

    void OnDisconnectedFromServer(NetworkDisconnection info) { Debug.Log("Courier closed (" + (int)info + ")", this); }
}
}
