using System;
using OrbelEngine;

namespace Sample
{
    // The gate's keeper: says how long the clip that raises the gate lasts, from the clip its field refers to, and
    // which clips the gate's controller plays; samples that clip half-way onto the gate; then raises the gate
    // through its Animator's parameter (the Animator plays an override of that controller, whose lifting clip calls
    // BarHalfway half-way up), tells when the controller has gone up and follows the bar to the top, where the banner
    // hung from the bar is stretched to the bar's height. The Animator records from the start and the keeper tells at
    // which recorded time the raise began; once the bar is up the keeper plays the recording back at 0.5 s for a
    // frame, tells where the bar was then, and lets the Animator go on from the top. The game does not end before the
    // bar is up: a quit asked earlier waits for it, at most 10 seconds.
    public class GateKeeper : MonoBehaviour
    {
        const float TopHeight = 2.0f;

        public AnimationClip raise;
        public RuntimeAnimatorController controller;

        Animator animator;
        Transform bar;
        SkinnedMeshRenderer banner;
        int upHash;
        int lastState;
        int updates;
        int movingFrames;
        float lastHeight;
        bool barUp;
        bool rewound;
        bool raised;
        bool raiseTold;
        readonly QuitHold quitHold = new QuitHold();

        void Start()
        {
            Debug.Log("Gate clip " + raise.name + " lasts " + Crate.Hundredths(raise.length) + " s at " +
                      (int)Math.Round(raise.frameRate) + " fps", this);
            AnimationClip[] clips = controller.animationClips;
            string[] names = new string[clips.Length];
            for (int i = 0; i < clips.Length; i++)
                names[i] = clips[i] != null ? clips[i].name : "(missing)";
            Debug.Log("Gate controller plays " + string.Join(", ", names), this);
            BuildAvatars();

            animator = GetComponent<Animator>();
            bar = transform.Find("Bar");
            Transform bannerObject = transform.Find("Banner");
            if (bannerObject != null)
                banner = bannerObject.GetComponent<SkinnedMeshRenderer>();
            upHash = Animator.StringToHash("Up");
            if (animator == null || bar == null)
            {
                raised = true;
                return;
            }
            // Half raised at once, outside the frame; the Animator then poses the gate from its own state.
            raise.SampleAnimation(gameObject, 0.5f);
            Debug.Log("Gate sampled " + raise.name + " at 0.50 s: bar at " + Crate.Hundredths(bar.localPosition.y),
                      this);
            lastHeight = bar.localPosition.y;
            Camera main = Camera.main;
            Debug.Log("Gate animator enabled " + animator.enabled + ", initialized " + animator.isInitialized +
                      ", watched by " + (main != null ? main.name : "no camera"), this);
            lastState = animator.GetCurrentAnimatorStateInfo(0).nameHash;
            animator.StartRecording(0);
        }

        void Update()
        {
            quitHold.Tick();
            if (animator == null)
                return;
            if (++updates == 10)
                animator.SetBool("Raise", true);
            int state = animator.GetCurrentAnimatorStateInfo(0).nameHash;
            if (state != lastState && state == upHash)
            {
                AnimatorClipInfo[] playing = animator.GetCurrentAnimatorClipInfo(0);
                Debug.Log("Gate state Up plays " + (playing.Length > 0 && playing[0].clip != null
                                                        ? playing[0].clip.name : "nothing"), this);
                // Before this frame's evaluation the state and the last recorded frame are both the previous
                // frame's: the clip started its state's time before that frame's recorded time.
                // Told once: the playback at 0.5 s can pass through Up again on a slow machine.
                AnimatorStateInfo info = animator.GetCurrentAnimatorStateInfo(0);
                if (!raiseTold)
                    Debug.Log("Gate raise starts at " +
                                  Crate.Hundredths(animator.recorderStopTime - info.normalizedTime * info.length) +
                                  " s of the recording", this);
                raiseTold = true;
            }
            lastState = state;
        }

        // An avatar of the gate with the bar as its root-motion node, the human model's figures, and a humanoid
        // avatar from an empty description, which the builder refuses in the log.
        void BuildAvatars()
        {
            Avatar built = AvatarBuilder.BuildGenericAvatar(gameObject, "Bar");
            Debug.Log("Gate built an avatar: valid " + built.isValid + ", human " + built.isHuman, this);
            string[] bones = HumanTrait.BoneName;
            Debug.Log("HumanTrait " + HumanTrait.MuscleCount + " muscles, " + HumanTrait.BoneCount + " bones, " +
                      HumanTrait.RequiredBoneCount + " required; parent of " + bones[24] + " is " +
                      bones[HumanTrait.GetParentBone(24)], this);
            AvatarBuilder.BuildHumanAvatar(gameObject, new HumanDescription());
        }

        // The lifting clip's event, half-way up.
        void BarHalfway(AnimationEvent e)
        {
            Debug.Log("Gate event " + e.functionName + " at " + Crate.Hundredths(e.time) + ", float " +
                      Crate.Hundredths(e.floatParameter), this);
        }

        // After the Animator has written the frame's pose.
        void LateUpdate()
        {
            if (rewound)
            {
                Debug.Log("Gate recorder from " + Crate.Hundredths(animator.recorderStartTime) + " to " +
                          Crate.Hundredths(animator.recorderStopTime) + " s; at 0.50 s the bar is at " +
                          Crate.Hundredths(bar.localPosition.y), this);
                // Back to the last recorded frame, so that the gate goes on from the top.
                animator.playbackTime = animator.recorderStopTime;
                animator.StopPlayback();
                rewound = false;
            }
            if (raised || bar == null)
                return;
            // The banner's bounds follow its bones from the start of a frame: the frame after the bar's last move
            // they have caught up with it.
            if (barUp)
            {
                Bounds bounds = banner.localBounds;
                Debug.Log("Banner reaches " + Crate.Hundredths(bounds.center.y + bounds.extents.y), this);
                Raised();
                return;
            }
            float height = bar.localPosition.y;
            if (height != lastHeight && ++movingFrames % 10 == 0)
                Debug.Log("Gate bar at height " + Crate.Hundredths(height), this);
            lastHeight = height;
            if (height < TopHeight - 0.005f)
                return;
            Debug.Log("Gate bar reached " + Crate.Hundredths(height), this);
            animator.StopRecording();
            animator.StartPlayback();
            animator.playbackTime = 0.5f;
            rewound = true;
            if (banner != null)
                barUp = true;
            else
                Raised();
        }

        void Raised()
        {
            raised = true;
            quitHold.Release();
        }

        void OnApplicationQuit()
        {
            quitHold.OnQuitAsked(this, raised);
        }

        // Disabled or destroyed, it no longer waits for anything.
        void OnDisable()
        {
            quitHold.Release();
        }
    }
}
