using OrbelEngine;

namespace Sample
{
    // The sample's puck: reports the 2D world's gravity and what a ray cast down beside it hits, is pushed sideways
    // as it starts, reports once that it is drawn between fixed steps while it falls and reports the speed at which
    // it lands on the ledge and that it touches it. Landed, it turns the updraft on and reports once that it rises
    // in it. The game does not end before that (or the landing, without an updraft), at most 10 seconds.
    public class Puck : MonoBehaviour
    {
        // The effector over the ledge, off until the puck lands.
        public Behaviour updraft;
        bool m_Landed;
        bool m_Lifted;
        bool m_SeenDrawnBetweenSteps;
        readonly QuitHold m_QuitHold = new QuitHold();

        void Start()
        {
            Vector2 gravity = Physics2D.gravity;
            Debug.Log("2D gravity (" + Crate.Hundredths(gravity.x) + ", " + Crate.Hundredths(gravity.y) + ")", this);
            CastDown(4.5f, 2f);
            Rigidbody2D body = GetComponent<Rigidbody2D>();
            if (body == null)
                return;
            Vector2 push; push.x = 0.5f; push.y = 0f;
            body.AddForce(push, ForceMode2D.Impulse);
            Vector2 velocity = body.velocity;
            Debug.Log("Puck pushed, velocity (" + Crate.Hundredths(velocity.x) + ", " + Crate.Hundredths(velocity.y) + ")", this);
        }

        // A ray cast straight down onto whatever lies below, on the default layers and at every depth.
        void CastDown(float x, float y)
        {
            Vector2 from; from.x = x; from.y = y;
            Vector2 down; down.x = 0f; down.y = -1f;
            RaycastHit2D hit = Physics2D.Raycast(from, down, 5f);
            string start = "2D ray down from (" + Crate.Hundredths(x) + ", " + Crate.Hundredths(y) + ")";
            if (!hit)
            {
                Debug.Log(start + " hits nothing", this);
                return;
            }
            Debug.Log(start + " hits " + hit.collider.gameObject.name + " at " + Crate.Hundredths(hit.distance) +
                      ", normal (" + Crate.Hundredths(hit.normal.x) + ", " + Crate.Hundredths(hit.normal.y) + ")", this);
        }

        void OnCollisionEnter2D(Collision2D collision)
        {
            if (m_Landed)
                return;
            m_Landed = true;
            Vector2 v = collision.relativeVelocity;
            float speed = (float)System.Math.Sqrt(v.x * v.x + v.y * v.y);
            Debug.Log("Puck landed on " + collision.collider.gameObject.name + " at " + Crate.Hundredths(speed) + " m/s", this);
            // The contact the message reports is one the 2D world counts as touching.
            Collider2D own = GetComponent<Collider2D>();
            Debug.Log("Puck touching " + collision.collider.gameObject.name + ": " +
                      Physics2D.IsTouching(own, collision.collider), this);
            if (updraft == null)
            {
                m_QuitHold.Release();
                return;
            }
            updraft.enabled = true;
        }

        // The updraft pushes in the fixed step: the rise shows in the velocity after it.
        void FixedUpdate()
        {
            if (!m_Landed || m_Lifted || updraft == null)
                return;
            Rigidbody2D body = GetComponent<Rigidbody2D>();
            if (body == null || body.velocity.y <= 0.5f)
                return;
            m_Lifted = true;
            Debug.Log("Puck lifted by " + updraft.gameObject.name + ", rising at " + Crate.Hundredths(body.velocity.y) + " m/s", this);
            m_QuitHold.Release();
        }

        // Its body interpolates: while it falls, the frame draws it between fixed steps, off the body's own pose.
        void Update()
        {
            if (!m_Landed && !m_SeenDrawnBetweenSteps)
            {
                Rigidbody2D body = GetComponent<Rigidbody2D>();
                if (body != null && System.Math.Abs(transform.position.y - body.position.y) > 0.0001f)
                {
                    m_SeenDrawnBetweenSteps = true;
                    Debug.Log("Puck drawn between fixed steps: True", this);
                }
            }
            m_QuitHold.Tick();
        }

        void OnApplicationQuit()
        {
            m_QuitHold.OnQuitAsked(this, updraft == null ? m_Landed : m_Lifted);
        }

        // Disabled or destroyed, it no longer waits for anything.
        void OnDisable()
        {
            m_QuitHold.Release();
        }
    }
}
