// Script of the animation side by side (animation/make_anim_game.py). Timing uses Stopwatch ticks, printed as
// integers (the runtime's float formatting needs a native helper library).
using System;
using System.Collections;
using Stopwatch = System.Diagnostics.Stopwatch;
using OrbelEngine;

namespace PerfAnim
{
    // Sets captureFramerate to rate on Awake, so that every frame advances the clock by exactly 1/rate (Godot's side
    // runs with --fixed-fps at the same rate). Runs warmup frames, then times frames frames, each from this Update
    // to the next one, and logs one RESULT line with the median, mean, 10th and 90th percentile frame, plus a check
    // of the animated children (every Animator's child "Child", or without Animators every legacy Animation's): the
    // first child's local position and rotation (micrometres and millionths), its Animator's or Animation's state
    // time (millionths of a loop), how many children moved
    // since the frame before the timed ones, and how many hold the first child's pose (all play in phase).
    // The player holds every frame to at least 0.9 ms (its frame-rate cap of 1000 per second, kept in batch mode
    // too): so each frame is also timed from this Update to the end of the frame (a WaitForEndOfFrame coroutine,
    // after the Animators, the late updates and rendering), "busy", which leaves out the cap's wait (and the short
    // start of the frame before the behaviours' Update), and from this Update to this LateUpdate, "late" (the
    // behaviours' Update and the Animators' evaluation and write-back).
    public class AnimClock : MonoBehaviour
    {
        public int rate = 60;
        public int warmup = 60;
        public int frames = 330;
        Transform[] m_Children;
        Animator m_ProbeAnimator;
        AnimationState m_ProbeState;
        float[] m_StartY;
        long[] m_Frame;
        long[] m_Busy;
        long[] m_Late;
        long m_Last;
        int m_Index;

        void Awake()
        {
            Time.captureFramerate = rate;
        }

        void Start()
        {
            OrbelEngine.Object[] found = FindObjectsOfType(typeof(Animator));
            Transform[] children = new Transform[found.Length];
            int count = 0;
            for (int i = 0; i < found.Length; i++) {
                Animator animator = (Animator)found[i];
                Transform child = animator.transform.Find("Child");
                if (child == null)
                    continue;
                if (count == 0)
                    m_ProbeAnimator = animator;
                children[count++] = child;
            }
            if (count == 0) {
                found = FindObjectsOfType(typeof(Animation));
                children = new Transform[found.Length];
                for (int i = 0; i < found.Length; i++) {
                    Animation animation = (Animation)found[i];
                    Transform child = animation.transform.Find("Child");
                    if (child == null)
                        continue;
                    if (count == 0)
                        m_ProbeState = animation["Bob"];
                    children[count++] = child;
                }
            }
            m_Children = new Transform[count];
            Array.Copy(children, m_Children, count);
            m_StartY = new float[count];
            m_Frame = new long[frames];
            m_Busy = new long[frames];
            m_Late = new long[frames];
            if (warmup < 1)
                warmup = 1;
            StartCoroutine(EndOfFrames());
        }

        // m_Index was counted up in this frame's Update: frame m_Index - 1 is the current one.
        void LateUpdate()
        {
            int k = m_Index - 1 - warmup;
            if (k >= 0 && k < frames)
                m_Late[k] = Stopwatch.GetTimestamp() - m_Last;
        }

        IEnumerator EndOfFrames()
        {
            WaitForEndOfFrame end = new WaitForEndOfFrame();
            while (true) {
                yield return end;
                int k = m_Index - 1 - warmup;
                if (k >= 0 && k < frames)
                    m_Busy[k] = Stopwatch.GetTimestamp() - m_Last;
            }
        }

        static long Median(long[] values, out long sum)
        {
            long[] sorted = (long[])values.Clone();
            Array.Sort(sorted);
            sum = 0;
            for (int i = 0; i < sorted.Length; i++)
                sum += sorted[i];
            return sorted[sorted.Length / 2];
        }

        static long Micro(float value)
        {
            return (long)Math.Round(value * 1000000.0);
        }

        void Update()
        {
            long now = Stopwatch.GetTimestamp();
            if (m_Index > warmup && m_Index <= warmup + frames)
                m_Frame[m_Index - warmup - 1] = now - m_Last;
            m_Last = now;
            if (m_Index == warmup - 1) {
                // Outside the timed frames: the one before the first.
                for (int i = 0; i < m_Children.Length; i++)
                    m_StartY[i] = m_Children[i].localPosition.y;
            } else if (m_Index == warmup + frames) {
                long[] sorted = (long[])m_Frame.Clone();
                Array.Sort(sorted);
                long sum = 0;
                for (int i = 0; i < sorted.Length; i++)
                    sum += sorted[i];
                int moved = 0, inPhase = 0;
                Vector3 p0 = new Vector3(0.0f, 0.0f, 0.0f);
                Quaternion q0 = new Quaternion();
                q0.w = 1.0f;
                if (m_Children.Length > 0) {
                    p0 = m_Children[0].localPosition;
                    q0 = m_Children[0].localRotation;
                }
                for (int i = 0; i < m_Children.Length; i++) {
                    Vector3 p = m_Children[i].localPosition;
                    Quaternion q = m_Children[i].localRotation;
                    if (Math.Abs(p.y - m_StartY[i]) > 1e-4f)
                        ++moved;
                    if (Math.Abs(p.y - p0.y) < 1e-4f && Math.Abs(q.y - q0.y) < 1e-4f && Math.Abs(q.w - q0.w) < 1e-4f &&
                        Math.Abs(p.x - p0.x) < 1e-4f && Math.Abs(p.z - p0.z) < 1e-4f)
                        ++inPhase;
                }
                long busySum, lateSum;
                long busyMedian = Median(m_Busy, out busySum);
                long lateMedian = Median(m_Late, out lateSum);
                long stateTime = m_ProbeAnimator != null
                                     ? Micro(m_ProbeAnimator.GetCurrentAnimatorStateInfo(0).normalizedTime)
                                     : m_ProbeState != null ? Micro(m_ProbeState.normalizedTime) : -1;
                Debug.Log("RESULT frames=" + frames + " median_ticks=" + sorted[sorted.Length / 2] + " sum_ticks=" + sum +
                          " p10_ticks=" + sorted[sorted.Length / 10] + " p90_ticks=" + sorted[sorted.Length * 9 / 10] +
                          " min_ticks=" + sorted[0] + " max_ticks=" + sorted[sorted.Length - 1] +
                          " busy_median_ticks=" + busyMedian + " busy_sum_ticks=" + busySum +
                          " late_median_ticks=" + lateMedian + " late_sum_ticks=" + lateSum +
                          " ticks_per_s=" + Stopwatch.Frequency + " animated=" + m_Children.Length +
                          " moved=" + moved + " in_phase=" + inPhase + " time_us=" + Micro(Time.time) +
                          " state_time_u=" + stateTime + " probe_pos_um=" + Micro(p0.x) + "," + Micro(p0.y) + "," +
                          Micro(p0.z) + " probe_rot_u=" + Micro(q0.x) + "," + Micro(q0.y) + "," + Micro(q0.z) + "," +
                          Micro(q0.w));
                Application.Quit();
            }
            ++m_Index;
        }
    }
}
