using OrbelEngine;

namespace Sample
{
    // The sample's puck: reports the 2D world's gravity once it starts.
    public class Puck : MonoBehaviour
    {
        void Start()
        {
            Vector2 gravity = Physics2D.gravity;
            Debug.Log("2D gravity (" + Crate.Hundredths(gravity.x) + ", " + Crate.Hundredths(gravity.y) + ")", this);
        }
    }
}
