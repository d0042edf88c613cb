// Scripts of the scripted-update and player start-up benchmarks.
using System;
using System.Collections.Generic;
using OrbelEngine;

namespace Bench
{
    // Calls counted by the benchmarks' scripts, taken by the native side after a timed loop: each side's evidence
    // that its managed methods ran.
    public static class Calls
    {
        public static int count;
        public static int Take() { int taken = count; count = 0; return taken; }
    }

    // Receives one animation event per frame from its Animator, with the event's float.
    public class EventReceiver : MonoBehaviour
    {
        public float total;
        public void Tick(float value) { ++Calls.count; total += value; }
    }

    // Does a little arithmetic per frame, so that the call itself dominates.
    public class Spinner : MonoBehaviour
    {
        public float angle;
        public void Update() { ++Calls.count; angle += 0.5f; if (angle > 360.0f) angle -= 360.0f; }
    }

    // Moves its transform every frame through the engine's position entry points.
    public class Mover : MonoBehaviour
    {
        public void Update()
        {
            Transform t = transform;
            t.position = t.position + new Vector3(0.01f, 0.0f, 0.0f);
        }
    }

    // The same Update called on the same objects by a plain loop inside the runtime.
    public static class PlainLoop
    {
        static Spinner[] s_Spinners = new Spinner[0];
        static int s_Count;

        // Each run starts its own list: a run that kept the last run's objects would loop over more.
        public static void Clear() { s_Spinners = new Spinner[0]; s_Count = 0; }

        public static void Add(Spinner spinner)
        {
            if (s_Count == s_Spinners.Length)
                System.Array.Resize(ref s_Spinners, s_Count == 0 ? 16 : s_Count * 2);
            s_Spinners[s_Count++] = spinner;
        }

        public static void RunFrame()
        {
            for (int i = 0; i < s_Count; ++i)
                s_Spinners[i].Update();
        }

        public static int Count() { return s_Count; }
    }

    // Bulk data read through the field transfer.
    public class Cargo : MonoBehaviour
    {
        public float[] samples;
        public List<Vector3> path;
    }

    // Curves kept as script fields: read into the existing objects of the array.
    public class CurveCargo : MonoBehaviour
    {
        public AnimationCurve[] curves;
    }

    // A document for the JSON benchmark: objects of ten fields and a bulk float array.
    [Serializable]
    public class JsonItem
    {
        public int a = 1;
        public int b = -2;
        public float c = 0.5f;
        public float d = 1.25f;
        public string name = "item";
        public bool on = true;
        public long id = 123456789;
        public double value = 3.75;
        public Vector3 position = new Vector3(1, 2, 3);
        public short s = 7;
    }

    [Serializable]
    public class JsonDocument
    {
        public JsonItem[] items;
        public float[] samples;
    }

    // Coroutines that yield null every frame, and the same enumerators stepped by a plain loop inside the runtime.
    public class Yielder : MonoBehaviour
    {
        public System.Collections.IEnumerator Spin()
        {
            while (true) {
                ++Calls.count;
                yield return null;
            }
        }
    }

    public static class PlainEnumeratorLoop
    {
        static System.Collections.IEnumerator[] s_Enumerators = new System.Collections.IEnumerator[0];
        static int s_Count;

        // Each run starts its own list: a run that kept the last run's enumerators would step more.
        public static void Clear() { s_Enumerators = new System.Collections.IEnumerator[0]; s_Count = 0; }

        public static void Add(System.Collections.IEnumerator enumerator)
        {
            if (s_Count == s_Enumerators.Length)
                System.Array.Resize(ref s_Enumerators, s_Count == 0 ? 16 : s_Count * 2);
            s_Enumerators[s_Count++] = enumerator;
        }

        public static void RunFrame()
        {
            for (int i = 0; i < s_Count; ++i)
                if (s_Enumerators[i].MoveNext() && s_Enumerators[i].Current != null)
                    throw new System.InvalidOperationException("a spinner yields null only");
        }
    }

    // Ends the player on its first frame, so that a run's time is its start-up and first scene. With
    // ORBEL_BENCH_REPORT set (the start benchmark's checked run, untimed) it first logs the transforms the scene
    // loaded, the evidence that the start did its work.
    public class QuitOnFirstFrame : MonoBehaviour
    {
        public void Update()
        {
            if (System.Environment.GetEnvironmentVariable("ORBEL_BENCH_REPORT") != null)
            {
                int transforms = OrbelEngine.Object.FindObjectsOfType(typeof(Transform)).Length;
                Debug.Log("Bench start: " + transforms + " transforms");
            }
            Application.Quit();
        }
    }
}
