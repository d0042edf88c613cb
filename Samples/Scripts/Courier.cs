using OrbelEngine;

namespace Sample {
// Serves a networked game for a moment: starts a server on any free port, reports what it is, and closes it
// again on the next frame.
public class Courier : MonoBehaviour
{
    bool m_Serving;

    void Start() { Network.InitializeServer(4, 0, false); }

    void OnServerInitialized()
    {
        Debug.Log("Courier serving: peer type " + (int)Network.peerType + ", player " + Network.player, this);
        m_Serving = true;
    }

    void Update()
    {
        if (!m_Serving)
            return;
        m_Serving = false;
        Network.Disconnect();
    }

    void OnDisconnectedFromServer(NetworkDisconnection info) { Debug.Log("Courier closed (" + (int)info + ")", this); }
}
}
