using System.Runtime.InteropServices;
using OrbelEngine;

namespace NativeImportTests
{
    public static class Calls
    {
        [DllImport("Recorder")]
        static extern int RecorderAdd(int a, int b);

        public static int Add(int a, int b) { return RecorderAdd(a, b); }

        // Each preference kind through the managed class, read back as text.
        public static string RoundTrip()
        {
            PlayerPrefs.SetInt("count", 7);
            PlayerPrefs.SetFloat("speed", 0.1f);
            PlayerPrefs.SetString("name", "d\u00e9j\u00e0");
            string text = PlayerPrefs.GetInt("count", 0) + " " + (PlayerPrefs.GetFloat("speed", 0.0f) == 0.1f) + " " +
                PlayerPrefs.GetString("name", "") + " " + PlayerPrefs.HasKey("count");
            PlayerPrefs.DeleteKey("count");
            PlayerPrefs.Save();
            return text + " " + PlayerPrefs.HasKey("count") + " " + PlayerPrefs.GetInt("count", -1);
        }

        public static string FailedWrite()
        {
            try { PlayerPrefs.SetInt("count", 1); return "stored"; }
            catch (PlayerPrefsException e) { return e.Message; }
        }
    }
}
