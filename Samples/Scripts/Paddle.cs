using OrbelEngine;

namespace Sample
{
    // The sample's paddle: its hinge's motor swings it up to the upper limit, where the script lowers the hinge's
    // break force so the load breaks it loose. The game does not end before the hinge has broken, at most 10
    // seconds.
    public class Paddle : MonoBehaviour
    {
        HingeJoint2D m_Hinge;
        bool m_AtLimit;
        bool m_Broke;
        readonly QuitHold m_QuitHold = new QuitHold();

        void Start()
        {
            m_Hinge = GetComponent<HingeJoint2D>();
            if (m_Hinge == null) {
                Debug.Log("Paddle misses its hinge", this);
                m_QuitHold.Release();
            }
        }

        void FixedUpdate()
        {
            if (m_AtLimit || m_Hinge == null || m_Hinge.limitState != JointLimitState2D.UpperLimit)
                return;
            m_AtLimit = true;
            Debug.Log("Paddle hinge reached its upper limit", this);
            m_Hinge.breakForce = 1;
        }

        void Update()
        {
            m_QuitHold.Tick();
        }

        void OnJointBreak2D(Joint2D joint)
        {
            if (m_Broke)
                return;
            m_Broke = true;
            Debug.Log("Paddle hinge broke", this);
            m_QuitHold.Release();
        }

        void OnApplicationQuit()
        {
            m_QuitHold.OnQuitAsked(this, m_Broke);
        }

        void OnDisable()
        {
            m_QuitHold.Release();
        }
    }
}
