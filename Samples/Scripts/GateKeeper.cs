using System;
using OrbelEngine;

namespace Sample
{
    // The gate's keeper: says how long the clip that raises the gate lasts, from the clip its field refers to, and
    // which clips the gate's controller plays; then raises the gate through its Animator's parameter and tells
    // when the controller has gone up.
    public class GateKeeper : MonoBehaviour
    {
        public AnimationClip raise;
        public RuntimeAnimatorController controller;

        Animator animator;
        int upHash;
        int lastState;
        int updates;

        void Start()
        {
            Debug.Log("Gate clip " + raise.name + " lasts " + Crate.Hundredths(raise.length) + " s at " +
                      (int)Math.Round(raise.frameRate) + " fps", this);
            AnimationClip[] clips = controller.animationClips;
            string[] names = new string[clips.Length];
            for (int i = 0; i < clips.Length; i++)
                names[i] = clips[i] != null ? clips[i].name : "(missing)";
            Debug.Log("Gate controller plays " + string.Join(", ", names), this);

            animator = GetComponent<Animator>();
            upHash = Animator.StringToHash("Up");
            if (animator == null)
                return;
            Camera main = Camera.main;
            Debug.Log("Gate animator enabled " + animator.enabled + ", initialized " + animator.isInitialized +
                      ", watched by " + (main != null ? main.name : "no camera"), this);
            lastState = animator.GetCurrentAnimatorStateInfo(0).nameHash;
        }

        void Update()
        {
            if (animator == null)
                return;
            if (++updates == 10)
                animator.SetBool("Raise", true);
            int state = animator.GetCurrentAnimatorStateInfo(0).nameHash;
            if (state != lastState && state == upHash)
                Debug.Log("Gate state Up", this);
            lastState = state;
        }
    }
}
