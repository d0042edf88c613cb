using OrbelEngine;
using OrbelEngine.Cloud.Service;

namespace Sample {
// Keeps the courtyard's analytics events: initialises the Analytics service for the sample's project and, with a
// "collector" set, starts its event handler and queues three events, which fill one block stored under the
// persistent data folder. Without a collector nothing is kept.
public class Tally : MonoBehaviour
{
    public string collector;
    CloudService m_Service;

    void Start()
    {
        m_Service = new CloudService(CloudServiceType.Analytics);
        Debug.Log("Tally initialised Analytics: " + m_Service.Initialize("courtyard-sample"), this);
        if (string.IsNullOrEmpty(collector)) {
            Debug.Log("Tally has no collector: no events kept", this);
            return;
        }
        m_Service.StartEventHandler("{\"yard\":1}", 3, 10);
        int queued = 0;
        for (int i = 1; i <= 3; ++i)
            if (m_Service.QueueEvent("{\"tally\":" + i + "}", CloudEventFlags.None))
                ++queued;
        Debug.Log("Tally queued " + queued + " events", this);
    }

    void OnDestroy()
    {
        if (m_Service != null)
            m_Service.Dispose();
    }
}
}
