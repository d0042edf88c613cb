using System.Collections;
using OrbelEngine;

namespace Sample
{
    // Downloads the picture at its "url" into a texture, reads the texture's pixels and then the screen into
    // another texture, logs what it was allowed to do and quits.
    public class DownloadReader : MonoBehaviour
    {
        public string url;

        IEnumerator Start()
        {
            WWW www = new WWW(url);
            yield return www;
            Texture2D texture = www.texture;
            string pixels;
            try { pixels = texture.GetPixels32().Length + " pixels readable"; }
            catch (OrbelException) { pixels = "pixels refused"; }
            string screen;
            try {
                Rect area = new Rect();
                area.width = 2;
                area.height = 2;
                new Texture2D(2, 2).ReadPixels(area, 0, 0);
                screen = "screen read";
            } catch (System.Security.SecurityException e) {
                screen = "SecurityException: " + e.Message;
            }
            Debug.Log("Download " + (www.error == null ? "done" : "failed") + ": texture " + texture.width + " x " +
                      texture.height + ", " + pixels + "; " + screen);
            www.Dispose();
            Application.Quit();
        }
    }
}
