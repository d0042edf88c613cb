using System.Runtime.InteropServices;
using OrbelEngine;

namespace Plugins
{
    // Calls the game's native plug-in and counts the game's runs in the preferences, then ends the game.
    public class PluginReport : MonoBehaviour
    {
        [DllImport("Recorder")]
        static extern int RecorderAdd(int a, int b);

        void Start()
        {
            Debug.Log("Native add: " + RecorderAdd(2, 3));
            int runs = PlayerPrefs.GetInt("runs", 0) + 1;
            PlayerPrefs.SetInt("runs", runs);
            Debug.Log("Runs: " + runs);
        }

        void Update()
        {
            Application.Quit();
        }
    }
}
