using OrbelEngine;

namespace Sample
{
    // The weather vane: its legacy Animation swings the arrow on a loop from the start; the swing's event turns it
    // into one dip (a cross-fade) with the swing queued after it, and the vane tells when that queued swing plays.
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
