using OrbelEngine;

namespace Sample
{
    // Asks for the bundle cache and the list of caches, whose indices are then read on threads of their own, and
    // quits in its first frame, long before a large cache is read.
    public class QuitEarly : MonoBehaviour
    {
        void Start()
        {
            Debug.Log("QuitEarly cache ready " + Caching.ready + ", caches " + Caching.index.Length, this);
            Application.Quit();
        }
    }
}
