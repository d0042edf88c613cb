using OrbelEngine;

namespace Sample
{
    // Measures the logo on the screen and asks the main camera's GUI layer what lies under its centre, once the
    // layer has drawn (and so registered) it.
    public class Logo : MonoBehaviour
    {
        int frames;

        void Update()
        {
            if (++frames != 2)
                return;
            GUITexture logo = GetComponent<GUITexture>();
            Camera camera = Camera.main;
            Rect rect = logo.GetScreenRect(camera);
            GUILayer layer = camera.GetComponent<GUILayer>();
            Rect viewport = camera.pixelRect;
            Vector3 centre = new Vector3(viewport.x + rect.x + rect.width / 2, viewport.y + rect.y + rect.height / 2, 0);
            bool hit = layer.HitTest(centre) == logo;
            // Whole pixels: the rectangle's edges are.
            Debug.Log("Logo " + (int)rect.width + " x " + (int)rect.height + " at (" + (int)rect.x + ", " + (int)rect.y +
                      "), hit at its centre " + hit, this);
        }
    }
}
