using OrbelEngine;
using OrbelEngine.Networking;

namespace Sample {
// The signal post: two transport hosts on this machine, one on the first free port from 47600 and one on any port,
// connect; a third host with another channel list is refused; the visitor sends 100 short messages on a reliable
// sequenced channel and one long one on a reliable fragmented channel; once the post has them all, the connection
// is closed and the transport shut down. It waits at most 8 seconds, and the game does not end before.
public class SignalPost : MonoBehaviour
{
    const int FirstPort = 47600;
    const int Tries = 20;
    const float LongestWait = 8.0f;
    const int SignalCount = 100;
    const int SignalSize = 16;
    const int LongSize = 2000;
    const int FragmentSize = 500;
    // The channels after the unreliable one: reliable sequenced, then reliable fragmented.
    const int OrderedChannel = 1;
    const int LongChannel = 2;
    ConnectionConfigInternal config, otherConfig;
    HostTopologyInternal topology, otherTopology;
    int post = -1, visitor = -1, stranger = -1;
    int postPort;
    int visit;
    int postConnects, visitorConnects;
    // 0 connecting, 1 the stranger knocking, 2 closing, 3 done, 4 signalling.
    int stage;
    float started;
    int signalsHeard;
    bool signalsInOrder = true;
    bool longHeard;
    readonly byte[] buffer = new byte[2048];
    readonly QuitHold quitHold = new QuitHold();

    void Start()
    {
        started = Time.time;
        NetworkTransport.InitWithNoParameters();
        config = new ConnectionConfigInternal();
        config.AddChannel(0);
        config.AddChannel(5);
        config.AddChannel(4);
        config.InitFragmentSize((ushort)FragmentSize);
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
            Heard(type, host, channel, size, error);
            if (stage == 3)
                return;
        }
    }

    void Heard(NetworkEventType type, int host, int channel, int size, byte error)
    {
        if (type == NetworkEventType.DataEvent && host == post && stage == 4) {
            HeardSignal(channel, size, error);
        } else if (type == NetworkEventType.ConnectEvent) {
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
                Signal();
            } else if (stage == 2 && host == visitor) {
                Debug.Log("Signal Post disconnected (error " + error + ")", this);
                Finish();
            }
        }
    }

    // Each short signal carries its number in its first byte.
    void Signal()
    {
        stage = 4;
        byte error;
        byte[] signal = new byte[SignalSize];
        for (int i = 0; i < SignalCount; ++i) {
            signal[0] = (byte)i;
            if (!NetworkTransport.SendWrapper(visitor, visit, OrderedChannel, signal, signal.Length, out error)) {
                Debug.Log("Signal Post could not send (error " + error + ")", this);
                Close();
                return;
            }
        }
        byte[] longSignal = new byte[LongSize];
        for (int i = 0; i < LongSize; ++i)
            longSignal[i] = (byte)(i * 7);
        if (!NetworkTransport.SendWrapper(visitor, visit, LongChannel, longSignal, longSignal.Length, out error)) {
            Debug.Log("Signal Post could not send (error " + error + ")", this);
            Close();
        }
    }

    void HeardSignal(int channel, int size, byte error)
    {
        if (error != 0)
            return;
        if (channel == OrderedChannel) {
            if (size != SignalSize || buffer[0] != (byte)signalsHeard)
                signalsInOrder = false;
            ++signalsHeard;
            if (signalsHeard == SignalCount)
                Debug.Log("Signal Post received " + signalsHeard + " of " + SignalCount +
                              (signalsInOrder ? " in order" : " out of order"),
                          this);
        } else if (channel == LongChannel) {
            bool whole = size == LongSize;
            for (int i = 0; whole && i < LongSize; ++i)
                whole = buffer[i] == (byte)(i * 7);
            Debug.Log("Signal Post reassembled " + size + " bytes from " + ((size + FragmentSize - 1) / FragmentSize) +
                          " fragments" + (whole ? "" : " with damage"),
                      this);
            longHeard = true;
        }
        if (signalsHeard >= SignalCount && longHeard)
            Close();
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
