using System;
using OrbelEngine;

namespace Sample
{
    // Catches a null reference of its own, then crashes the player in its third frame.
    public class Crasher : MonoBehaviour
    {
        int m_Frames;

        void Update()
        {
            if (++m_Frames < 3)
                return;
            try {
                string nothing = null;
                Debug.Log("Crasher read " + nothing.Length);
            } catch (NullReferenceException) {
                Debug.Log("Crasher caught a null reference");
            }
            Application.ForceCrash(0);
            Debug.Log("Crasher survived the crash");
        }
    }
}
