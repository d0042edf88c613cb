using OrbelEngine;

namespace Sample {
// The flag on the lamp post: a cloth whose pole-side row is fixed. It tells once the bottom of its renderer's
// bounds, which the cloth refreshes every frame, has fallen 0.8 below the pole; it waits for that at most 3
// seconds, and the game does not end before. Then it tells what its cloth holds.
public class Flag : MonoBehaviour
{
    const float Drop = 0.8f;
    const float LongestWait = 3.0f;
    SkinnedMeshRenderer skin;
    float started;
    bool done;
    readonly QuitHold quitHold = new QuitHold();

    void Start()
    {
        skin = GetComponent<SkinnedMeshRenderer>();
        started = Time.time;
        done = skin == null;
    }

    void Update()
    {
        quitHold.Tick();
        if (done)
            return;
        Bounds bounds = skin.localBounds;
        if (bounds.center.y - bounds.extents.y <= -Drop) {
            Debug.Log("Flag hangs below its pole", this);
            Finish();
        } else if (Time.time - started > LongestWait) {
            Finish();
        }
    }

    void Finish()
    {
        done = true;
        quitHold.Release();
        Cloth cloth = GetComponent<Cloth>();
        if (cloth == null)
            return;
        ClothSkinningCoefficient[] coefficients = cloth.coefficients;
        int pinned = 0;
        foreach (ClothSkinningCoefficient coefficient in coefficients)
            if (coefficient.maxDistance == 0)
                ++pinned;
        Debug.Log("Flag cloth: " + coefficients.Length + " particles, " + pinned + " fixed, " + cloth.vertices.Length +
                  " vertices, damping " + cloth.damping.ToString("0.00", System.Globalization.CultureInfo.InvariantCulture), this);
    }

    void OnApplicationQuit() { quitHold.OnQuitAsked(this, done); }
    void OnDisable() { quitHold.Release(); }
}
}
