using System;
using OrbelEngine;

namespace Sample
{
    // Asks an agent placed off the mesh for its remaining distance and a destination, warps one onto the mesh and
    // destroys it, then touches the destroyed one.
    public class AgentProbe : MonoBehaviour
    {
        NavMeshAgent m_Doomed;
        int m_Frames;

        void Start()
        {
            NavMeshAgent stray = GameObject.Find("Stray").GetComponent<NavMeshAgent>();
            float remaining = stray.remainingDistance;
            bool taken = stray.SetDestination(new Vector3(1, 0, 0.5f));
            Debug.Log("Stray on the mesh: " + stray.isOnNavMesh + ", remaining distance infinite: " +
                      float.IsPositiveInfinity(remaining) + ", destination taken: " + taken);
            m_Doomed = GameObject.Find("Doomed").GetComponent<NavMeshAgent>();
            m_Doomed.speed = -3;
            Debug.Log("Doomed warped: " + m_Doomed.Warp(new Vector3(1.5f, 0, 0.5f)) + ", on the mesh: " +
                      m_Doomed.isOnNavMesh + ", speed is zero: " + (m_Doomed.speed == 0));
            Destroy(m_Doomed);
        }

        void Update()
        {
            if (++m_Frames < 2)
                return;
            try {
                Debug.Log("A destroyed agent answered " + m_Doomed.hasPath);
            } catch (NullReferenceException refused) {
                Debug.Log("A destroyed agent raises NullReferenceException '" + refused.Message + "'");
            }
            Application.Quit();
        }
    }
}
