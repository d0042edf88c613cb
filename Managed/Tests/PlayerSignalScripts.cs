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
