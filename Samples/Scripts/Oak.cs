using OrbelEngine;

namespace Sample {
// A tree with the shared "Pine Wind" asset under a material that asks for wind: before its cube draws, its Tree
// component uploads the tree wind of the breeze into its renderer's property block. A batch run renders no on-screen
// camera, so the oak renders the main camera itself on three frames from its fifth (after the lookout's report): the
// first asks for the wind, the wind slot of the next frame turns it towards the breeze (the asset answers within a
// millisecond), and the third uploads it settled. A frame later it reads "_WindEnabled" and "_ST_WindVector" back.
public class Oak : MonoBehaviour
{
    int frame;

    void Update()
    {
        ++frame;
        if (frame >= 5 && frame <= 7) {
            Camera main = Camera.main;
            if (Application.isBatchmode && main)
                main.Render();
            return;
        }
        if (frame != 8)
            return;
        var block = new MaterialPropertyBlock();
        GetComponent<Renderer>().GetPropertyBlock(block);
        Vector4 wind = block.GetVector("_ST_WindVector");
        Debug.Log("Oak tree wind enabled " + (int)System.Math.Round(block.GetFloat("_WindEnabled")) + ", vector (" +
                      Figures.Thousandths(wind.x) + ", " + Figures.Thousandths(wind.y) + ", " +
                      Figures.Thousandths(wind.z) + ", " + Figures.Thousandths(wind.w) + ")",
                  this);
        enabled = false;
    }
}
}
