using OrbelEngine;

namespace Sample
{
    // The sample's wicket: a gate leaf hinged to the world at one edge, pushed open by its constant force. Once it
    // stands open against the hinge's 60 degree limit the hinge is made to break at a small torque; it breaks, and
    // the leaf falls free. The game does not end before the hinge is gone: a quit asked earlier waits for it, at most
    // 10 seconds.
    public class Wicket : MonoBehaviour
    {
        const float OpenAngle = 58;
        HingeJoint m_Hinge;
        bool m_Open;
        bool m_Broken;
        bool m_Removed;
        readonly QuitHold m_QuitHold = new QuitHold();

        void Start()
        {
            m_Hinge = GetComponent<HingeJoint>();
        }

        void FixedUpdate()
        {
            if (m_Open || m_Hinge == null || m_Hinge.angle <= OpenAngle)
                return;
            m_Open = true;
            Debug.Log("Wicket swung open to 60 degrees", this);
            m_Hinge.breakTorque = 1;
        }

        void OnJointBreak(float breakForce)
        {
            m_Broken = true;
            Debug.Log("Wicket hinge broke", this);
        }

        void Update()
        {
            m_QuitHold.Tick();
            if (!m_Broken || m_Removed || GetComponent<HingeJoint>() != null)
                return;
            m_Removed = true;
            Debug.Log("Wicket hinge removed", this);
            m_QuitHold.Release();
        }

        void OnApplicationQuit()
        {
            m_QuitHold.OnQuitAsked(this, m_Removed);
        }

        // Disabled or destroyed, it no longer waits for anything.
        void OnDisable()
        {
            m_QuitHold.Release();
        }
    }
}
