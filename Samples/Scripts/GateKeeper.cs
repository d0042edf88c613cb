using System;
using OrbelEngine;

namespace Sample
{
    // The gate's keeper: says how long the clip that raises the gate lasts, from the clip its field refers to.
    public class GateKeeper : MonoBehaviour
    {
        public AnimationClip raise;

        void Start()
        {
            Debug.Log("Gate clip " + raise.name + " lasts " + Crate.Hundredths(raise.length) + " s at " +
                      (int)Math.Round(raise.frameRate) + " fps", this);
        }
    }
}
