using OrbelEngine;
using OrbelEngine.Cloud.Service;

namespace Sample {
// Keeps the courtyard's analytics events: initialises the Analytics service for the sample's project and, with a
// "collector" set, starts its event handler and queues three events, which fill one block stored under the
// persistent data folder; the dispatcher sends them one per request to "<collector>/events" and "config.json" is
// downloaded from the collector. A batch run waits (at most 10 s) for the download and for the block to be sent.
// Without a collector nothing is kept or sent.
public class Tally : MonoBehaviour
{
    public string collector;
    CloudService m_Service;
    readonly QuitHold m_QuitHold = new QuitHold();
    bool m_Downloaded;
    bool m_BlockSeen;
    bool m_Sent;

    void Start()
    {
        m_Service = new CloudService(CloudServiceType.Analytics);
        Debug.Log("Tally initialised Analytics: " + m_Service.Initialize("courtyard-sample"), this);
        if (string.IsNullOrEmpty(collector)) {
            Debug.Log("Tally has no collector: no events kept", this);
            m_QuitHold.Release();
            return;
        }
        CloudServiceConfig config = new CloudServiceConfig();
        config.maxEventsPerBatch = 1;
        config.eventsUrl = collector + "/events";
        config.retryIntervalsSeconds = new int[] { 1, 2 };
        m_Service.StartEventDispatcher(config, new string[] { "X-Sample", "courtyard" });
        m_Service.StartEventHandler("{\"yard\":1}", 3, 10);
        int queued = 0;
        for (int i = 1; i <= 3; ++i)
            if (m_Service.QueueEvent("{\"tally\":" + i + "}", CloudEventFlags.None))
                ++queued;
        Debug.Log("Tally queued " + queued + " events", this);
        m_Service.SaveFileFromServer("config.json", collector + "/config.json", null, this, "OnDownloaded");
    }

    void OnDownloaded(string fileName, string etag, bool modified, int responseCode)
    {
        Debug.Log("Tally downloaded " + fileName + " (ETag " + etag + ", modified " + modified + ", " + responseCode + ")", this);
        m_Downloaded = true;
    }

    void Update()
    {
        m_QuitHold.Tick();
        if (m_Service == null || m_Sent || string.IsNullOrEmpty(collector))
            return;
        // The block's folder goes once its last event has been sent.
        string archive = m_Service.serviceFolderName + "/ArchivedEvents";
        bool stored = System.IO.Directory.Exists(archive) && System.IO.Directory.GetDirectories(archive).Length > 0;
        if (stored)
            m_BlockSeen = true;
        else if (m_BlockSeen) {
            m_Sent = true;
            Debug.Log("Tally sent its events", this);
        }
        if (m_Sent && m_Downloaded)
            m_QuitHold.Release();
    }

    void OnApplicationQuit()
    {
        m_QuitHold.OnQuitAsked(this, m_Sent && m_Downloaded);
    }

    void OnDisable()
    {
        m_QuitHold.Release();
    }

    void OnDestroy()
    {
        if (m_Service != null)
            m_Service.Dispose();
    }
}
}
