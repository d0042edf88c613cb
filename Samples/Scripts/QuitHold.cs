using OrbelEngine;

namespace Sample
{
    // Keeps a batch run from ending before something a script waits for has happened: a quit asked earlier is
    // cancelled and asked again once it has, or after at most 10 seconds. In a window the person who closes it
    // decides: nothing is held. A holder that is disabled or gone holds nothing: its Update, which would see the
    // awaited thing happen, does not run.
    internal class QuitHold
    {
        const long LongestWaitMilliseconds = 10000;
        System.Diagnostics.Stopwatch m_Waiting;
        bool m_Released;

        // From the holder's OnApplicationQuit: done tells whether the awaited thing has happened.
        public void OnQuitAsked(Behaviour holder, bool done)
        {
            if (done || m_Released || !Application.isBatchmode || holder == null || !holder.isActiveAndEnabled)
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
                Release();
        }

        // Once the awaited thing has happened, and from the holder's OnDisable (which destruction sends too): holds
        // nothing from then on and asks again for a quit that was held.
        public void Release()
        {
            m_Released = true;
            if (m_Waiting == null)
                return;
            m_Waiting = null;
            Application.Quit();
        }
    }
}
