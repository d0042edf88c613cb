using OrbelEngine;

namespace Sample
{
    // The sample's skater, a 2D body without gravity: carried one unit by a move over one fixed step, teleported to
    // x = teleportX (past the world's edge it is kept at a million units; no number is refused), then spun by a
    // torque impulse. Each step's outcome is one line.
    public class Skater : MonoBehaviour
    {
        public float teleportX = 1e7f;
        int m_Step;

        static string Pair(Vector2 v)
        {
            return "(" + Figures.Hundredths(v.x) + ", " + Figures.Hundredths(v.y) + ")";
        }

        void FixedUpdate()
        {
            Rigidbody2D body = GetComponent<Rigidbody2D>();
            if (body == null || m_Step > 2)
                return;
            if (m_Step == 0)
            {
                Vector2 target; target.x = body.position.x + 1f; target.y = body.position.y;
                body.MovePosition(target);
            }
            else if (m_Step == 1)
            {
                Debug.Log("Skater moved to " + Pair(body.position) + ", velocity " + Pair(body.velocity), this);
                Vector2 far; far.x = teleportX; far.y = body.position.y;
                body.position = far;
                Debug.Log("Skater teleported to " + Pair(body.position), this);
                body.AddTorque(0.5f, ForceMode2D.Impulse);
                Debug.Log("Skater spins at " + Figures.Hundredths(body.angularVelocity) + " degrees per second", this);
            }
            else
            {
                Debug.Log("Skater transform at x " + Figures.Hundredths(transform.position.x), this);
            }
            m_Step++;
        }
    }
}
