// The script audio filter of the script filter benchmark.
using OrbelEngine;

namespace Bench {
// Halves every sample and adds a quarter, and counts its blocks: played without a clip it makes a steady 0.25.
public class QuarterFilter : MonoBehaviour
{
    void OnAudioFilterRead(float[] data, int channels)
    {
        ++Calls.count;
        for (int i = 0; i < data.Length; ++i)
            data[i] = data[i] * 0.5f + 0.25f;
    }
}
}
