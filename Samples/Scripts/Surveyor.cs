using System;
using OrbelEngine;

namespace Sample
{
    // Surveys what the scene brought beside its objects: its baked lightmaps and which one the first block uses. A
    // lightmaps mode that does not exist is refused and changes nothing.
    public class Surveyor : MonoBehaviour
    {
        void Start()
        {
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
                          (int)LightmapSettings.lightmapsMode, this);
            }
        }
    }
}
