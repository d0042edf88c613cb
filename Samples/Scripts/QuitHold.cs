using OrbelEngine;

namespace Sample
{
    // Keeps a batch run from ending before something a script waits for has happened: a quit asked earlier is
    // cancelled and asked again once it has, or after at most 10 seconds. In a window the person who closes it
    // decides: nothing is held.
    internal class QuitHold
    {
        const long LongestWaitMilliseconds = 10000;
        System.Diagnostics.Stopwatch m_Waiting;

        // From OnApplicationQuit: done tells whether the awaited thing has happened.
        public void OnQuitAsked(bool done)
        {
            if (done || !Application.isBatchmode)
                return;
            if (m_Waiting == null)
                m_Waiting = System.Diagnostics.Stopwatch.StartNew();
            if (m_Waiting.ElapsedMilliseconds <= LongestWaitMilliseconds)
                Application.CancelQuit();
        }

        // Every frame: ends a wait that has lasted too long.
        public void Tick()
        {
            if (m_Waiting != null && m_Waiting.ElapsedMilliseconds > LongestWaitMilliseconds)
                Application.Quit();
        }

        // Once the awaited thing has happened: asks again for a quit that was held.
        public void Release()
        {
            if (m_Waiting != null)
                Application.Quit();
        }
    }
}
