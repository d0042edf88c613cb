using OrbelEngine;

namespace Sample
{
    // The barrow carves its footprint out of the courtyard floor. A path across its yard runs straight at the first
    // frame, around the hole two frames later, once the carved tile has landed, and straight again two frames after
    // the barrow stopped carving.
    public class Barrow : MonoBehaviour
    {
        NavMeshObstacle m_Obstacle;
        int m_Frame;

        void Start()
        {
            m_Obstacle = GetComponent<NavMeshObstacle>();
            if (m_Obstacle == null)
                Debug.Log("Barrow misses its obstacle", this);
        }

        void Update()
        {
            if (m_Obstacle == null || m_Frame > 4)
                return;
            if (m_Frame % 2 == 0)
                LogPathAcross();
            if (m_Frame == 2)
                m_Obstacle.carving = false;
            ++m_Frame;
        }

        // From one side of the barrow to the other, level with its centre.
        void LogPathAcross()
        {
            Vector3 centre = transform.position;
            Vector3 from = new Vector3(centre.x - 2.5f, 0f, centre.z);
            Vector3 to = new Vector3(centre.x + 2.5f, 0f, centre.z);
            NavMeshPath path = new NavMeshPath();
            NavMesh.CalculatePath(from, to, -1, path);
            Debug.Log("Path across the barrow's yard: " + (int)path.status + ", " + path.corners.Length + " corners",
                      this);
        }
    }
}
