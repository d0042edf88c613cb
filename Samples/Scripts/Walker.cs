using OrbelEngine;

namespace Sample
{
    // The sample's walker: sent over the courtyard floor to the gate as the game starts, it reports where it
    // arrives once no path is pending and 0.05 or less remains. The game does not end before it has arrived, at
    // most 10 seconds.
    public class Walker : MonoBehaviour
    {
        NavMeshAgent m_Agent;
        bool m_Arrived;
        readonly QuitHold m_QuitHold = new QuitHold();

        void Start()
        {
            m_Agent = GetComponent<NavMeshAgent>();
            GameObject gate = GameObject.Find("Gate");
            if (m_Agent == null || gate == null) {
                Debug.Log("Walker misses its agent or the gate", this);
                return;
            }
            Vector3 target = gate.transform.position;
            NavMeshHit hit;
            if (NavMesh.SamplePosition(target, out hit, 1.0f, -1))
                target = hit.position;
            m_Agent.SetDestination(target);
        }

        void Update()
        {
            m_QuitHold.Tick();
            if (m_Arrived || m_Agent == null || !m_Agent.isOnNavMesh || m_Agent.pathPending ||
                m_Agent.remainingDistance > 0.05f)
                return;
            m_Arrived = true;
            Vector3 p = transform.position;
            Debug.Log("Walker arrived at (" + Crate.Hundredths(p.x) + ", " + Crate.Hundredths(p.y) + ", " +
                      Crate.Hundredths(p.z) + ")", this);
            m_QuitHold.Release();
        }

        void OnApplicationQuit()
        {
            m_QuitHold.OnQuitAsked(this, m_Arrived);
        }

        // Disabled or destroyed, it no longer waits for anything.
        void OnDisable()
        {
            m_QuitHold.Release();
        }
    }
}
