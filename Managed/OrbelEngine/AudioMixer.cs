using System.Runtime.CompilerServices;

namespace OrbelEngine.Audio
{
    // An authored mixer: its exposed parameters by name and its snapshots.
    public class AudioMixer : Object
    {
        // False, with a warning, for a name the mixer does not expose.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SetFloat(string name, float value);

        // The parameter follows its snapshots again.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool ClearFloat(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetFloat(string name, out float value);

        // The mixer's snapshot of that name (exact case), or null.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AudioMixerSnapshot FindSnapshot(string name);
    }

    // One group of a mixer; sources play into it.
    public class AudioMixerGroup : Object
    {
    }

    // A snapshot of every parameter of its mixer.
    public class AudioMixerSnapshot : Object
    {
        // Moves the mixer's parameters to this snapshot over the given seconds.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void TransitionTo(float timeToReach);
    }
}
