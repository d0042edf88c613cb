using System;
using OrbelEngine;

namespace Sample
{
    // The gate's keeper: says how long the clip that raises the gate lasts, from the clip its field refers to, and
    // which clips the gate's controller plays.
    public class GateKeeper : MonoBehaviour
    {
        public AnimationClip raise;
        public RuntimeAnimatorController controller;

        void Start()
        {
            Debug.Log("Gate clip " + raise.name + " lasts " + Crate.Hundredths(raise.length) + " s at " +
                      (int)Math.Round(raise.frameRate) + " fps", this);
            AnimationClip[] clips = controller.animationClips;
            string[] names = new string[clips.Length];
            for (int i = 0; i < clips.Length; i++)
                names[i] = clips[i] != null ? clips[i].name : "(missing)";
            Debug.Log("Gate controller plays " + string.Join(", ", names), this);
        }
    }
}
