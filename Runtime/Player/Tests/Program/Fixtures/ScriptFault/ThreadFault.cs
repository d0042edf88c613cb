using System;
using System.Threading;
using OrbelEngine;

namespace Sample
{
    // Starts a thread whose exception nothing catches, then goes on for a few frames after the thread has ended and
    // quits the game.
    public class ThreadFault : MonoBehaviour
    {
        Thread m_Thread;
        int m_FramesAfter;

        void Start()
        {
            m_Thread = new Thread(() => { throw new InvalidOperationException("fault on the script's thread"); });
            m_Thread.Start();
        }

        void Update()
        {
            if (m_Thread.IsAlive)
                return;
            if (++m_FramesAfter == 10) {
                Debug.Log("ThreadFault ran 10 frames after its thread ended", this);
                Application.Quit();
            }
        }
    }
}
