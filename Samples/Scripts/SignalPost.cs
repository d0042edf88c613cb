using OrbelEngine;
using OrbelEngine.Networking;

namespace Sample {
// The signal post: two transport hosts on this machine, one on the first free port from 47600 and one on any port,
// connect; a third host with another channel list is refused; then the connection is closed and the transport shut
// down. It waits at most 8 seconds, and the game does not end before.
public class SignalPost : MonoBehaviour
{
    const int FirstPort = 47600;
    const int Tries = 20;
    const float LongestWait = 8.0f;
    ConnectionConfigInternal config, otherConfig;
    HostTopologyInternal topology, otherTopology;
    int post = -1, visitor = -1, stranger = -1;
    int postPort;
    int visit;
    int postConnects, visitorConnects;
    // 0 connecting, 1 the stranger knocking, 2 closing, 3 done.
    int stage;
    float started;
    readonly byte[] buffer = new byte[64];
    readonly QuitHold quitHold = new QuitHold();

    void Start()
    {
        started = Time.time;
        NetworkTransport.InitWithNoParameters();
        config = new ConnectionConfigInternal();
        config.AddChannel(0);
        topology = new HostTopologyInternal(config, 4);
        for (int i = 0; i < Tries && post < 0; ++i) {
            postPort = FirstPort + i;
            post = NetworkTransport.AddHostWrapper(topology, "127.0.0.1", postPort, 0, 0);
        }
        visitor = NetworkTransport.AddHostWrapper(topology, "127.0.0.1", 0, 0, 0);
        byte error = 0;
        if (post >= 0 && visitor >= 0)
            visit = NetworkTransport.Connect(visitor, "127.0.0.1", postPort, 0, out error);
        if (visit == 0) {
            Debug.Log("Signal Post could not open its hosts (error " + error + ")", this);
            Finish();
            return;
        }
        otherConfig = new ConnectionConfigInternal();
        otherConfig.AddChannel(0);
        otherConfig.AddChannel(1);
        otherTopology = new HostTopologyInternal(otherConfig, 1);
        stranger = NetworkTransport.AddHostWrapper(otherTopology, "127.0.0.1", 0, 0, 0);
    }

    void Update()
    {
        quitHold.Tick();
        if (stage == 3)
            return;
        if (Time.time - started > LongestWait) {
            Debug.Log("Signal Post gave up waiting", this);
            Finish();
            return;
        }
        for (;;) {
            int host, connection, channel, size;
            // The transport warns about an error that is not 0 on entry.
            byte error = 0;
            NetworkEventType type = NetworkTransport.Receive(out host, out connection, out channel, buffer, buffer.Length, out size, out error);
            if (type == NetworkEventType.Nothing)
                break;
            Heard(type, host, error);
            if (stage == 3)
                return;
        }
    }

    void Heard(NetworkEventType type, int host, byte error)
    {
        if (type == NetworkEventType.ConnectEvent) {
            if (host == post)
                ++postConnects;
            else if (host == visitor)
                ++visitorConnects;
            if (stage == 0 && postConnects > 0 && visitorConnects > 0) {
                Debug.Log("Signal Post connected: " + postConnects + " and " + visitorConnects, this);
                stage = 1;
                byte refused;
                if (stranger < 0 || NetworkTransport.Connect(stranger, "127.0.0.1", postPort, 0, out refused) == 0)
                    Close();
            }
        } else if (type == NetworkEventType.DisconnectEvent) {
            if (stage == 1 && host == stranger) {
                Debug.Log("Signal Post refused a client with other channels (error " + error + ")", this);
                Close();
            } else if (stage == 2 && host == visitor) {
                Debug.Log("Signal Post disconnected (error " + error + ")", this);
                Finish();
            }
        }
    }

    void Close()
    {
        stage = 2;
        byte error;
        if (!NetworkTransport.Disconnect(visitor, visit, out error))
            Finish();
    }

    void Finish()
    {
        stage = 3;
        NetworkTransport.Shutdown();
        if (topology != null)
            topology.Dispose();
        if (otherTopology != null)
            otherTopology.Dispose();
        if (config != null)
            config.Dispose();
        if (otherConfig != null)
            otherConfig.Dispose();
        quitHold.Release();
    }

    void OnApplicationQuit() { quitHold.OnQuitAsked(this, stage == 3); }
    void OnDisable() { quitHold.Release(); }
}
}
