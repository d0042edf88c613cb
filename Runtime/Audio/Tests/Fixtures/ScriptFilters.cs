// Script audio filters of the audio tests: each rewrites the block it is given in its own way.
using System.Threading;
using OrbelEngine;

namespace AudioTests {
// Writes a quarter into every sample: played without a clip, it is the sound.
public class Writer : MonoBehaviour
{
    void OnAudioFilterRead(float[] data, int channels)
    {
        for (int i = 0; i < data.Length; ++i)
            data[i] = 0.25f;
    }
}

public class Doubler : MonoBehaviour
{
    void OnAudioFilterRead(float[] data, int channels)
    {
        for (int i = 0; i < data.Length; ++i)
            data[i] *= 2.0f;
    }
}

public class Adder : MonoBehaviour
{
    void OnAudioFilterRead(float[] data, int channels)
    {
        for (int i = 0; i < data.Length; ++i)
            data[i] += 0.125f;
    }
}

// Spoils the block, then throws: what it wrote must not be heard.
public class Thrower : MonoBehaviour
{
    void OnAudioFilterRead(float[] data, int channels)
    {
        for (int i = 0; i < data.Length; ++i)
            data[i] = 1.0f;
        throw new System.InvalidOperationException("the filter failed");
    }
}

// Counts the blocks it hears and keeps the last one's length and channel count, for the native side to read.
public class Counter : MonoBehaviour
{
    public static int Blocks;
    public static int LastLength;
    public static int LastChannels;

    void OnAudioFilterRead(float[] data, int channels)
    {
        LastLength = data.Length;
        LastChannels = channels;
        Interlocked.Increment(ref Blocks);
    }
}

// No filter method: not a filter.
public class Plain : MonoBehaviour
{
}
}
