using System;

namespace OrbelEngine.Experimental.Director
{
    public enum PlayState
    {
        Paused = 0,
        Playing = 1,
    }

    // What a playable's frame methods are told about the frame. The engine hands it over by value: the fields and
    // their order are the engine's record.
    public struct FrameData
    {
        internal int m_UpdateId;
        internal double m_Time;
        internal double m_LastTime;
        internal float m_TimeScale;

        public int updateId { get { return m_UpdateId; } }
        public float time { get { return (float)m_Time; } }
        public float lastTime { get { return (float)m_LastTime; } }
        public float deltaTime { get { return (float)(m_Time - m_LastTime); } }
        public float timeScale { get { return m_TimeScale; } }
    }

    // A node of a playable graph. Subclasses override the frame methods they need; the engine calls only the ones a
    // subclass declares, so a playable that declares none never enters script code during a frame.
    public class Playable
    {
        internal IntPtr m_Ptr;

        public virtual void PrepareFrame(FrameData info) {}
        public virtual void ProcessFrame(FrameData info, object playerData) {}
        public virtual void OnSetTime(float localTime) {}
        public virtual void OnSetPlayState(PlayState newState) {}
    }
}
