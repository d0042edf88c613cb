using OrbelEngine;

namespace Sample
{
    // The weather vane: its legacy Animation swings and turns the arrow on a loop from the start, after one sample
    // of the pose half a second in; the swing's event turns it into one dip (a cross-fade) with the swing queued
    // after it, and the vane tells when that queued swing plays.
    // The game does not end before it has: a quit asked earlier waits for it, at most 10 seconds.
    public class Vane : MonoBehaviour
    {
        Animation animation;
        AnimationState queued;
        bool dipped;
        bool done;
        readonly QuitHold quitHold = new QuitHold();

        void Start()
        {
            animation = GetComponent<Animation>();
            if (animation == null)
            {
                done = true;
                return;
            }
            Debug.Log("Vane plays VaneSwing: " + animation.stateCount + " states, playing " + animation.isPlaying,
                      this);
            SampleHalfSwing();
        }

        // Poses the arrow half a second into the swing without moving the swing's time.
        void SampleHalfSwing()
        {
            AnimationState swing = animation["VaneSwing"];
            Transform arrow = transform.Find("Arrow");
            if (swing == null || arrow == null)
                return;
            float time = swing.time;
            swing.time = 0.5f;
            animation.Sample();
            Debug.Log("Vane sampled VaneSwing at " + Crate.Hundredths(swing.time) + " s: arrow at " +
                      Crate.Hundredths(arrow.localEulerAngles.y) + " degrees", this);
            swing.time = time;
        }

        // The swing clip's event.
        void Swung(AnimationEvent e)
        {
            Debug.Log("Vane event Swung at " + Crate.Hundredths(e.time), this);
            if (dipped || animation == null)
                return;
            dipped = true;
            if (animation["VaneDip"] == null)
            {
                Finish();
                return;
            }
            animation.CrossFade("VaneDip", 0.2f);
            queued = animation.PlayQueued("VaneSwing");
            if (queued == null)
                Finish();
        }

        void Update()
        {
            quitHold.Tick();
            if (done || queued == null || !queued.enabled)
                return;
            Debug.Log("Vane dipped; " + queued.name + " plays after it", this);
            Finish();
        }

        void Finish()
        {
            done = true;
            quitHold.Release();
        }

        void OnApplicationQuit() { quitHold.OnQuitAsked(this, done); }
        void OnDisable() { quitHold.Release(); }
    }
}
