using OrbelEngine;

namespace Sample {
// A turnstile that a network view keeps in step (reliable deltas of its Transform): a server turns it 90 degrees
// about y once a client is connected, and a client reports when that state has arrived. A joined client stays
// until then (or until its wait ends).
public class Turnstile : MonoBehaviour
{
    bool m_Waiting;
    bool m_Turned;
    readonly QuitHold m_Hold = new QuitHold();

    void Start()
    {
        NetworkView view = GetComponent<NetworkView>();
        if (view != null)
            Debug.Log("Turnstile view " + view.viewID + ", mode " + (int)view.stateSynchronization + ", group " +
                          view.group, this);
    }

    void OnPlayerConnected(NetworkPlayer player)
    {
        if (m_Turned)
            return;
        m_Turned = true;
        transform.localRotation = Quaternion.Euler(0, 90, 0);
    }

    void OnConnectedToServer()
    {
        m_Waiting = true;
        Courier.stayers++;
    }

    void Update()
    {
        m_Hold.Tick();
        if (!m_Waiting)
            return;
        float angle = transform.localEulerAngles.y;
        if (angle > 89.5f && angle < 90.5f) {
            Debug.Log("Turnstile turned to 90 degrees", this);
            StopWaiting();
        }
    }

    void StopWaiting()
    {
        if (!m_Waiting)
            return;
        m_Waiting = false;
        Courier.stayers--;
        m_Hold.Release();
    }

    void OnApplicationQuit() { m_Hold.OnQuitAsked(this, !m_Waiting); }

    void OnDisable()
    {
        StopWaiting();
        m_Hold.Release();
    }
}
}
