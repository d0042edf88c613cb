using System.Collections.Generic;
using OrbelEngine;

namespace Sample {
// Asks the mirror ball's renderer which reflection probes shade it.
public class Mirror : MonoBehaviour
{
    void Start()
    {
        Renderer renderer = GetComponent<MeshRenderer>();
        if (!renderer) {
            Debug.Log("Mirror Ball has no renderer", this);
            return;
        }
        List<ReflectionProbeBlendInfo> probes = new List<ReflectionProbeBlendInfo>();
        renderer.GetClosestReflectionProbes(probes);
        if (probes.Count == 0 || !probes[0].probe) {
            Debug.Log("Mirror Ball reflects no probe", this);
            return;
        }
        Debug.Log("Mirror Ball reflects " + probes[0].probe.name + ", weight " + Figures.Hundredths(probes[0].weight) +
                      ", " + probes.Count + (probes.Count == 1 ? " probe" : " probes"),
                  this);
    }
}
}
