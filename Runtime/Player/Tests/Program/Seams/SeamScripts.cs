using OrbelEngine;

namespace Seams
{
    // Shows a script what the player installs below it: the persistent data folder (company and product), the
    // active colour space, the main display, the built-in objects made at graphics start-up, and when an object destroyed with a
    // delay is gone. Ends the game by itself.
    public class SeamReport : MonoBehaviour
    {
        public float delay = 0.5f;
        public int patienceMilliseconds = 10000;
        GameObject m_Doomed;
        System.Diagnostics.Stopwatch m_Clock;
        int m_Frames;
        bool m_Done;

        void Awake() { Debug.Log("SeamReport awake"); }

        void Start()
        {
            Debug.Log("Persistent data path: " + Application.persistentDataPath);
            Debug.Log("Active colour space: " + (int)QualitySettings.activeColorSpace);
            Display main = Display.main;
            Debug.Log("Main display: " + main.renderingWidth + " x " + main.renderingHeight + ", system " +
                      main.systemWidth + " x " + main.systemHeight + ", of " + Display.displays.Length);
            foreach (Object found in Object.FindObjectsOfTypeIncludingAssets(typeof(Object)))
                if (found.name.StartsWith("Orbel"))
                    Debug.Log("Built-in object: " + found.name);
            ReportALoggedException();
            m_Doomed = new GameObject("Doomed");
            Object.Destroy(m_Doomed, delay);
            m_Clock = System.Diagnostics.Stopwatch.StartNew();
        }

        // A caught exception logged with this behaviour as its context reaches the log and the log callbacks as an
        // exception entry with the thrower's stack trace.
        void ReportALoggedException()
        {
            LogType seenType = LogType.Log;
            string seenTrace = "";
            Application.LogCallback note = (condition, stackTrace, type) => {
                if (condition.Contains("seam fault")) {
                    seenType = type;
                    seenTrace = stackTrace;
                }
            };
            Application.RegisterLogCallback(note);
            try {
                throw new System.InvalidOperationException("seam fault");
            } catch (System.Exception caught) {
                Debug.LogException(caught, this);
            }
            Application.logMessageReceived -= note;
            Debug.Log("Logged exception reached the callbacks as " + seenType + ", its trace naming " +
                      (seenTrace.Contains("SeamReport") ? "the thrower" : "nothing"));
        }

        void Update()
        {
            if (m_Done)
                return;
            ++m_Frames;
            long elapsed = m_Clock.ElapsedMilliseconds;
            if (m_Doomed == null)
                Finish("Doomed gone after " + m_Frames + " frames and " + elapsed + " ms");
            else if (elapsed > patienceMilliseconds)
                Finish("Doomed still there after " + m_Frames + " frames and " + elapsed + " ms");
        }

        void Finish(string line)
        {
            m_Done = true;
            Debug.Log(line);
            Application.Quit();
        }
    }

    // Static methods the player runs once around the first scene's awakening (the start-up method manager).
    public static class Startup
    {
        static void EngineSide() { Debug.Log("Startup EngineSide"); }
        static void First() { Debug.Log("Startup First"); }
        static void Second() { Debug.Log("Startup Second"); }
        static void AfterScene() { Debug.Log("Startup AfterScene"); }
    }
}
