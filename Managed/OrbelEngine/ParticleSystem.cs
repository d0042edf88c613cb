using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // One particle effect. Play, Stop, Pause, Clear and IsAlive act on this system and, with children, on every
    // particle system below it.
    public sealed class ParticleSystem : Component
    {
        public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isStopped { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isPaused { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int particleCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float time { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Seconds of one loop.
        public extern float duration { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool loop
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public void Play() { Play(true); }
        public void Play(bool withChildren) { ForEach(withChildren, Internal_Play); }
        public void Stop() { Stop(true); }
        public void Stop(bool withChildren) { ForEach(withChildren, Internal_Stop); }
        public void Pause() { Pause(true); }
        public void Pause(bool withChildren) { ForEach(withChildren, Internal_Pause); }
        public void Clear() { Clear(true); }
        public void Clear(bool withChildren) { ForEach(withChildren, Internal_Clear); }
        public bool IsAlive() { return IsAlive(true); }
        public bool IsAlive(bool withChildren) { return ForEach(withChildren, Internal_IsAlive); }

        delegate bool Operation(ParticleSystem system);

        // Answers whether any system's operation answered true.
        bool ForEach(bool withChildren, Operation operation)
        {
            bool any = operation(this);
            if (!withChildren)
                return any;
            Transform root = transform;
            for (int index = 0; index < root.childCount; ++index)
                any |= ChildrenOf(root.GetChild(index), operation);
            return any;
        }

        static bool ChildrenOf(Transform transform, Operation operation)
        {
            bool any = false;
            ParticleSystem system = transform.GetComponent<ParticleSystem>();
            if (system != null)
                any = operation(system);
            for (int index = 0; index < transform.childCount; ++index)
                any |= ChildrenOf(transform.GetChild(index), operation);
            return any;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_Play(ParticleSystem self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_Stop(ParticleSystem self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_Pause(ParticleSystem self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_Clear(ParticleSystem self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_IsAlive(ParticleSystem self);
    }
}
