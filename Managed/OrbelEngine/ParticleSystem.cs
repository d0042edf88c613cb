using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrbelEngine
{
    // One particle effect. Play, Stop, Pause, Clear and IsAlive act on this system and, with children, on every
    // particle system below it.
    public sealed partial class ParticleSystem : Component
    {
        public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isStopped { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isPaused { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int particleCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Seconds into the loop; setting it moves playback there.
        public extern float time
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // Seconds of one loop.
        public extern float duration { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool loop
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Run-time settings; numbers that are not finite are refused with an ArgumentException. Changing the start
        // speed, lifetime, rate, emission switch or gravity of a playing system makes it simulate every frame until
        // the next Play, even where it is not seen.
        public extern float playbackSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool enableEmission
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // Particles a second.
        public extern float emissionRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float startSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // Seconds a particle lives.
        public extern float startLifetime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float startSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float gravityModifier
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // Seconds from Play to the first emission.
        public extern float startDelay
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // Radians about z; the x and y turns of 3D rotation beside it.
        public extern float startRotation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector3 startRotation3D
        {
            get { Vector3 value; INTERNAL_get_startRotation3D(out value); return value; }
            set { INTERNAL_set_startRotation3D(ref value); }
        }
        // The constant start colour, each channel held to [0, 1].
        public Color startColor
        {
            get { Color value; INTERNAL_get_startColor(out value); return value; }
            set { INTERNAL_set_startColor(ref value); }
        }
        // Setting it sets every particle system of the hierarchy alike.
        public extern bool playOnAwake
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern ParticleSystemSimulationSpace simulationSpace
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern ParticleSystemScalingMode scalingMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // 0 draws a new seed each time the system starts.
        public extern uint randomSeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_startRotation3D(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_startRotation3D(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_startColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_startColor(ref Color value);

        // Particles alive at once at most; a value below 0 lets none be born. The next emission cuts a system down to
        // a lowered limit.
        public extern int maxParticles
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Emits count particles at once from this system alone, as its settings start them; a count of 0 or less
        // emits none.
        public void Emit(int count) { INTERNAL_CALL_Emit(this, count); }

        // Copies the first particles into the array, as many as fit; answers how many. Records past that count keep
        // their values.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetParticles(Particle[] particles);

        // One particle as scripts read it: 112 bytes in the native record's order.
        [StructLayout(LayoutKind.Sequential)]
        public struct Particle
        {
            Vector3 m_Position;
            Vector3 m_Velocity;
            // Kept for the layout; scripts do not read them.
            Vector3 m_AnimatedVelocity;
            Vector3 m_EmitterVelocity;
            Vector3 m_AxisOfRotation;
            Vector3 m_Rotation;
            Vector3 m_AngularVelocity;
            float m_Size;
            Color32 m_Color;
            uint m_RandomSeed;
            float m_Lifetime;
            float m_StartLifetime;
            float m_EmitAccumulator0;
            float m_EmitAccumulator1;

            public Vector3 position { get { return m_Position; } set { m_Position = value; } }
            public Vector3 velocity { get { return m_Velocity; } set { m_Velocity = value; } }
            public Vector3 axisOfRotation { get { return m_AxisOfRotation; } set { m_AxisOfRotation = value; } }
            // Degrees about z; the x and y turns of 3D rotation beside it.
            public float rotation { get { return m_Rotation.z; } set { m_Rotation.z = value; } }
            public Vector3 rotation3D { get { return m_Rotation; } set { m_Rotation = value; } }
            public float angularVelocity { get { return m_AngularVelocity.z; } set { m_AngularVelocity.z = value; } }
            public float size { get { return m_Size; } set { m_Size = value; } }
            public Color32 color { get { return m_Color; } set { m_Color = value; } }
            public uint randomSeed { get { return m_RandomSeed; } set { m_RandomSeed = value; } }
            // Seconds left to live.
            public float lifetime { get { return m_Lifetime; } set { m_Lifetime = value; } }
            public float startLifetime { get { return m_StartLifetime; } set { m_StartLifetime = value; } }

            // The size and colour this particle is drawn with by the system: its own, times the system's size and
            // colour modules at its age and speed.
            public float GetCurrentSize(ParticleSystem system) { return GetCurrentSize(system, ref this); }
            public Color32 GetCurrentColor(ParticleSystem system)
            {
                Color32 color;
                INTERNAL_CALL_GetCurrentColor(system, ref this, out color);
                return color;
            }

            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetCurrentSize(ParticleSystem system, ref Particle particle);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetCurrentColor(ParticleSystem system, ref Particle particle, out Color32 color);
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

        // Answers whether any system's operation answered true. Parents before children, through a list rather than
        // recursion: the scene sets the depth.
        bool ForEach(bool withChildren, Operation operation)
        {
            bool any = operation(this);
            if (!withChildren)
                return any;
            var pending = new Stack<Transform>();
            PushChildren(pending, transform);
            while (pending.Count > 0) {
                Transform below = pending.Pop();
                ParticleSystem system = below.GetComponent<ParticleSystem>();
                if (system != null)
                    any |= operation(system);
                PushChildren(pending, below);
            }
            return any;
        }

        // Last child first, so the first comes off the stack first.
        static void PushChildren(Stack<Transform> pending, Transform parent)
        {
            for (int index = parent.childCount - 1; index >= 0; --index)
                pending.Push(parent.GetChild(index));
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_Play(ParticleSystem self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_Stop(ParticleSystem self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_Pause(ParticleSystem self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_Clear(ParticleSystem self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_IsAlive(ParticleSystem self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Emit(ParticleSystem self, int count);

        // Advances the system (and with children every system below it) by t seconds and leaves it paused; restart
        // starts it afresh first, as if it had been playing for t seconds.
        public void Simulate(float t) { Simulate(t, true, true); }
        public void Simulate(float t, bool withChildren) { Simulate(t, withChildren, true); }
        public void Simulate(float t, bool withChildren, bool restart)
        {
            ForEach(withChildren, system => Internal_Simulate(system, t, restart));
        }

        // Adds one particle as the record gives it; a record with no lifetime left adds nothing.
        public void Emit(Particle particle) { Internal_EmitOld(ref particle); }
        // Adds count particles with the values the parameters set; the system starts the others as it starts its
        // own particles.
        public void Emit(EmitParams emitParams, int count) { Internal_Emit(ref emitParams, count); }

        // Replaces the particles with the first size records (the whole array when size is negative or too large).
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetParticles(Particle[] particles, int size);

        // The values of a script emission; each one set replaces what the system would have given.
        [StructLayout(LayoutKind.Sequential)]
        public struct EmitParams
        {
            Particle m_Particle;
            bool m_PositionSet;
            bool m_VelocitySet;
            bool m_AxisOfRotationSet;
            bool m_RotationSet;
            bool m_AngularVelocitySet;
            bool m_StartSizeSet;
            bool m_StartColorSet;
            bool m_RandomSeedSet;
            bool m_StartLifetimeSet;

            public Vector3 position { set { m_Particle.position = value; m_PositionSet = true; } }
            public Vector3 velocity { set { m_Particle.velocity = value; m_VelocitySet = true; } }
            public Vector3 axisOfRotation { set { m_Particle.axisOfRotation = value; m_AxisOfRotationSet = true; } }
            public float rotation { set { m_Particle.rotation = value; m_RotationSet = true; } }
            public Vector3 rotation3D { set { m_Particle.rotation3D = value; m_RotationSet = true; } }
            public float angularVelocity { set { m_Particle.angularVelocity = value; m_AngularVelocitySet = true; } }
            public float startSize { set { m_Particle.size = value; m_StartSizeSet = true; } }
            public Color32 startColor { set { m_Particle.color = value; m_StartColorSet = true; } }
            public uint randomSeed { set { m_Particle.randomSeed = value; m_RandomSeedSet = true; } }
            public float startLifetime
            {
                set
                {
                    m_Particle.startLifetime = value;
                    m_Particle.lifetime = value;
                    m_StartLifetimeSet = true;
                }
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_Simulate(ParticleSystem self, float t, bool restart);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_EmitOld(ref Particle particle);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_Emit(ref EmitParams emitParams, int count);
    }
}
