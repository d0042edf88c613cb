using System;
using OrbelEngine;

namespace Sample
{
    // Given "-courtyard-shot <file>", takes a picture of the frame the frame test renders: frames of 1/50 s, the
    // player's default window of 320 x 240 (in place of the keeper's request for another size), the shot asked for
    // in frame 75. Without the option it does nothing.
    public class Photographer : MonoBehaviour
    {
        const int ShotFrame = 75;
        const int DefaultWidth = 320;
        const int DefaultHeight = 240;
        string m_Shot;
        bool m_SizeKept;

        void Start()
        {
            string[] arguments = Environment.GetCommandLineArgs();
            for (int i = 0; i + 1 < arguments.Length; ++i)
                if (string.Equals(arguments[i], "-courtyard-shot", StringComparison.OrdinalIgnoreCase) &&
                    !arguments[i + 1].StartsWith("-"))
                    m_Shot = arguments[i + 1];
            if (m_Shot == null) {
                enabled = false;
                return;
            }
            Time.captureFramerate = 50;
        }

        void LateUpdate()
        {
            // The keeper asks for its size in its first frame; the request is applied only when the frame ends.
            if (!m_SizeKept) {
                Screen.SetResolution(DefaultWidth, DefaultHeight, false);
                m_SizeKept = true;
            }
            if (Time.frameCount == ShotFrame) {
                Application.CaptureScreenshot(m_Shot);
                Debug.Log("Photographer asked for " + m_Shot + " in frame " + Time.frameCount, this);
                enabled = false;
            }
        }
    }
}
