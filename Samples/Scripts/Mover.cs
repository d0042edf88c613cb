using OrbelEngine;

namespace Sample
{
    // The sample game's first script: says hello from Start, moves its object every frame, and ends the game by
    // itself after a fixed number of frames.
    public class Mover : MonoBehaviour
    {
        const int kFramesBeforeQuit = 120;
        int m_Frames;

        void Start()
        {
            Debug.Log("Mover started on " + transform.position, this);
        }

        void Update()
        {
            transform.position = transform.position + new Vector3(0.1f, 0.0f, 0.05f);
            ++m_Frames;
            if (m_Frames % 30 == 0)
                Debug.Log("Mover frame " + m_Frames + " at " + transform.position, this);
            if (m_Frames == kFramesBeforeQuit) {
                Debug.Log("Mover quits after " + m_Frames + " frames", this);
                Application.Quit();
            }
        }
    }
}
