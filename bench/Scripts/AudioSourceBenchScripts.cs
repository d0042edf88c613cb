using System.Runtime.CompilerServices;
using OrbelEngine;

namespace Bench
{
    // A source's volume set and read back from C#, and the same loop over empty internal calls of the two
    // signatures. Each answers the last volume it read.
    public static class AudioSourceLoops
    {
        public static float SetAndGetVolumes(AudioSource source, int count)
        {
            float last = -1f;
            for (int i = 0; i < count; ++i) {
                source.volume = i / (float)count;
                last = source.volume;
            }
            return last;
        }

        public static float EmptyCalls(AudioSource source, int count)
        {
            float last = -1f;
            for (int i = 0; i < count; ++i) {
                EmptySetVolume(source, i / (float)count);
                last = EmptyGetVolume(source);
            }
            return last;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void EmptySetVolume(AudioSource source, float volume);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float EmptyGetVolume(AudioSource source);
    }
}
