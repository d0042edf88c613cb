using System.Threading;
using OrbelEngine;

namespace PlayerSignalTests
{
    // Holds the first scene's load in Awake for two seconds, so that a test can signal the player while it starts.
    public class SlowStart : MonoBehaviour
    {
        void Awake()
        {
            Debug.Log("Slow start waits");
            System.Diagnostics.Stopwatch clock = System.Diagnostics.Stopwatch.StartNew();
            while (clock.ElapsedMilliseconds < 2000)
                Thread.Sleep(10);
            Debug.Log("Slow start goes on");
        }

        void OnDestroy()
        {
            Debug.Log("Slow start is destroyed");
        }
    }

    // Cancels every quit asked of it, and says so once; its destruction shows that the quit sequence ran.
    public class CancelsEveryQuit : MonoBehaviour
    {
        bool m_Said;

        void Update()
        {
            if (!m_Said)
                Debug.Log("Cancels every quit from now on");
            m_Said = true;
        }

        void OnApplicationQuit()
        {
            Debug.Log("Cancels every quit: cancelled");
            Application.CancelQuit();
        }

        void OnDestroy()
        {
            Debug.Log("Cancels every quit is destroyed");
        }
    }

    // Never returns from its first Update.
    public class EndlessUpdate : MonoBehaviour
    {
        void Update()
        {
            Debug.Log("Endless update begins");
            while (true) {
            }
        }
    }
}
