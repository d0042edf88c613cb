using System;
using System.Collections.Generic;
using OrbelEngine;

namespace Sample
{
    // A text and a count the scene gives the mover.
    [Serializable]
    public class MoverNote
    {
        public string text;
        public int count;
    }

    // The sample game's first script: says hello from Start and moves its object every frame for frameCount frames.
    // A batch run then ends by itself; in a window the game goes on until the window is closed. speed and
    // frameCount come from the scene.
    public class Mover : MonoBehaviour
    {
        public float speed = 0.1f;
        public int frameCount = 120;
        int m_Frames;
        bool m_Drawn;
        public List<Vector3> waypoints;
        public Transform lamp;
        public MoverNote note;

        void Awake()
        {
            // A mover made by code has no route to report.
            if (waypoints == null || waypoints.Count == 0 || note == null)
                return;
            Debug.Log("Mover has " + waypoints.Count + " waypoints from " + waypoints[0] + " to " +
                      waypoints[waypoints.Count - 1] + ", lamp at " + (lamp ? lamp.position.ToString() : "nowhere") +
                      ", note \"" + note.text + "\" x" + note.count, this);
        }

        // A coroutine: it goes on after the next frame's Update, then after a wait of no time (a later frame).
        System.Collections.IEnumerator Start()
        {
            Debug.Log("Mover started on " + transform.position + " with speed " + (int)(speed * 100) +
                      "/100 for " + frameCount + " frames", this);
            // What the graphics device offers: a batch run has the null device (4), driven from this thread.
            Debug.Log("System: device type " + (int)SystemInfo.graphicsDeviceType + ", shader level " +
                      SystemInfo.graphicsShaderLevel + ", multi-threaded " + SystemInfo.graphicsMultiThreaded, this);
            // Scripts share one generator: a seed makes the draws repeat on every run.
            OrbelEngine.Random.seed = 42;
            OrbelEngine.SceneManagement.Scene scene = OrbelEngine.SceneManagement.SceneManager.GetActiveScene();
            Debug.Log("Mover drew " + OrbelEngine.Random.Range(0, 1000) + " and " + OrbelEngine.Random.Range(0, 1000) +
                      " in scene " + scene.name + " (build index " + scene.buildIndex + " of " +
                      OrbelEngine.SceneManagement.SceneManager.sceneCountInBuildSettings + ")", this);
            yield return null;
            Debug.Log("Mover resumed after frame " + m_Frames, this);
            yield return new WaitForSeconds(0.0f);
            Debug.Log("Mover waited", this);
        }

        // Each camera's render calls it; the first call is reported (a batch run renders no on-screen camera).
        void OnRenderObject()
        {
            if (m_Drawn)
                return;
            m_Drawn = true;
            Debug.Log("Mover drawn by a camera after frame " + m_Frames, this);
        }

        void Update()
        {
            // Once it has asked to quit it stays put: other objects may hold the game a little longer.
            if (m_Frames == frameCount)
                return;
            transform.position = transform.position + new Vector3(speed, 0.0f, speed * 0.5f);
            ++m_Frames;
            if (m_Frames % 30 == 0)
                Debug.Log("Mover frame " + m_Frames + " at " + transform.position, this);
            if (m_Frames != frameCount)
                return;
            if (Application.isBatchmode) {
                Debug.Log("Mover quits after " + m_Frames + " frames", this);
                Application.Quit();
            } else {
                Debug.Log("Mover rests after " + m_Frames + " frames; close the window to quit", this);
            }
        }

        // The quit sequence tells every script; a batch run already said why it ends.
        void OnApplicationQuit()
        {
            if (!Application.isBatchmode)
                Debug.Log("Mover heard the quit in frame " + Time.frameCount, this);
        }
    }
}
