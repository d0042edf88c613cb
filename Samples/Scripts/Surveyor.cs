using System;
using OrbelEngine;

namespace Sample
{
// Surveys what the scene brought beside its objects: its baked lightmaps and which one the first block uses, and
// the hill's terrain data. A lightmaps mode that does not exist is refused and changes nothing.
public class Surveyor : MonoBehaviour
{
    public TerrainData terrain;

    void Start()
    {
        if (terrain)
            Debug.Log("Terrain data " + terrain.heightmapWidth + " x " + terrain.heightmapHeight + ", size " +
                          Hundredths(terrain.size) + ", centre height " +
                          Hundredths(terrain.GetInterpolatedHeight(0.5f, 0.5f)),
                      this);
        else
            Debug.Log("Surveyor has no terrain data", this);
        LightmapData[] lightmaps = LightmapSettings.lightmaps;
        GameObject block = GameObject.Find("Block 1");
        Renderer blockRenderer = block ? block.GetComponent<Renderer>() : null;
        Debug.Log("Lightmaps " + lightmaps.Length + " (mode " + (int)LightmapSettings.lightmapsMode +
                      "), Block 1 uses lightmap " + (blockRenderer ? blockRenderer.lightmapIndex.ToString() : "none"),
                  this);
        try {
            LightmapSettings.lightmapsMode = (LightmapsMode)3;
        } catch (ArgumentException refused) {
            Debug.Log("Surveyor cannot set lightmaps mode 3 (" + refused.Message + "), mode stays " +
                          (int)LightmapSettings.lightmapsMode,
                      this);
        }
    }

    static string Hundredths(Vector3 v)
    {
        return "(" + Hundredths(v.x) + ", " + Hundredths(v.y) + ", " + Hundredths(v.z) + ")";
    }

    // Two decimals by integer arithmetic: the runtime's float formatting needs a native helper library.
    static string Hundredths(float value)
    {
        long hundredths = (long)Math.Round(value * 100.0);
        string sign = hundredths < 0 ? "-" : "";
        long magnitude = Math.Abs(hundredths);
        long fraction = magnitude % 100;
        return sign + (magnitude / 100) + "." + (fraction < 10 ? "0" : "") + fraction;
    }
    }
}
