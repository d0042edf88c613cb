using OrbelEngine;

namespace Sample
{
    // The fountain's spray: says once it has started whether its particle system plays and how long one loop lasts.
    public class Spray : MonoBehaviour
    {
        void Start()
        {
            ParticleSystem system = GetComponent<ParticleSystem>();
            Debug.Log("Spray playing " + system.isPlaying + ", duration " + Crate.Hundredths(system.duration) + " s", this);
        }
    }
}
