using OrbelEngine;

namespace Sample {
// A tree without a wind asset: before its cube draws, its Tree component uploads the wind zones' force as "_Wind"
// in the cube's own space. A batch run renders no on-screen camera, so the oak renders the main camera itself once,
// in its fifth frame (after the lookout's report); a frame later it reads the uploaded vector from its renderer's
// property block and tells it with the time the camera rendered.
public class Oak : MonoBehaviour
{
    int frame;
    float renderedAt;

    void Update()
    {
        ++frame;
        if (frame == 5) {
            Camera main = Camera.main;
            if (Application.isBatchmode && main)
                main.Render();
            renderedAt = Time.timeSinceLevelLoad;
            return;
        }
        if (frame != 6)
            return;
        var block = new MaterialPropertyBlock();
        GetComponent<Renderer>().GetPropertyBlock(block);
        Vector4 wind = block.GetVector("_Wind");
        Debug.Log("Oak feels the breeze: _Wind (" + Figures.Thousandths(wind.x) + ", " + Figures.Thousandths(wind.y) +
                      ", " + Figures.Thousandths(wind.z) + ", " + Figures.Thousandths(wind.w) + ") rendered at " +
                      Figures.Thousandths(renderedAt) + " s",
                  this);
        enabled = false;
    }
}
}
