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
            ReportSettings();
            GraphicsSeams.Report();
            CameraSeams.Report();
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

        static string Refusal(System.Action change)
        {
            try { change(); return "accepted"; }
            catch (System.Exception e) { return e.GetType().Name + " " + e.Message; }
        }

        // The settings objects as scripts change them: the level switch clamped and remembered, the setters'
        // ranges, and refusals that leave the settings as they were.
        void ReportSettings()
        {
            QualitySettings.SetQualityLevel(99, false);
            string level = QualitySettings.GetQualityLevel() + " of " + QualitySettings.names.Length + ", remembered " +
                           PlayerPrefs.GetInt("OrbelGraphicsQuality", -1);
            string cascades = "";
            foreach (int asked in new int[] { 3, 0, 9 }) {
                QualitySettings.shadowCascades = asked;
                cascades += " " + QualitySettings.shadowCascades;
            }
            QualitySettings.maxQueuedFrames = 20;
            RenderSettings.reflectionBounces = 9;
            Debug.Log("Settings: level " + level + "; cascades" + cascades + "; queued frames " +
                      QualitySettings.maxQueuedFrames + "; bounces " + RenderSettings.reflectionBounces);

            LightmapSettings.lightmaps = new LightmapData[] { new LightmapData() };
            int before = LightmapSettings.lightmaps.Length;
            string mode = Refusal(() => LightmapSettings.lightmapsMode = (LightmapsMode)(-1));
            string element = Refusal(() => LightmapSettings.lightmaps = new LightmapData[] { new LightmapData(), null });
            Debug.Log("Lightmap settings: mode " + mode + "; element " + element + "; " + LightmapSettings.lightmaps.Length +
                      " lightmaps as before " + before);

            OrbelEngine.Rendering.SphericalHarmonicsL2 original = RenderSettings.ambientProbe;
            OrbelEngine.Rendering.SphericalHarmonicsL2 tiny = original;
            tiny.shr0 += 0.000001f;
            RenderSettings.ambientProbe = tiny;
            bool tinyIgnored = RenderSettings.ambientProbe.shr0 == original.shr0;
            OrbelEngine.Rendering.SphericalHarmonicsL2 large = original;
            large.shr0 += 0.5f;
            RenderSettings.ambientProbe = large;
            bool largeTaken = RenderSettings.ambientProbe.shr0 == large.shr0;
            Cubemap cube = new Cubemap(4, TextureFormat.RGBA32, false);
            RenderSettings.customReflection = cube;
            bool kept = RenderSettings.customReflection == cube;
            LightmapSettings.lightProbes = null;
            Debug.Log("Custom reflection kept " + kept + ", light probes after null " +
                      (LightmapSettings.lightProbes == null ? "none" : "some"));
            Debug.Log("Ambient probe: a change of 1e-6 " + (tinyIgnored ? "ignored" : "taken") + ", of 0.5 " +
                      (largeTaken ? "taken" : "ignored"));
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
