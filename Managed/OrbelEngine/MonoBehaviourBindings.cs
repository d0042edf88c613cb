using System;
using System.Collections;
using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    public partial class MonoBehaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern MonoBehaviour();

        // Calls the method of that name after time seconds; a name without method calls nothing.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Invoke(string methodName, float time);
        // A repeat rate of 0 calls once; other rates must be above 0.00001.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InvokeRepeating(string methodName, float time, float repeatRate);
        public void CancelInvoke() { Internal_CancelInvokeAll(); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CancelInvoke(string methodName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_CancelInvokeAll();
        public bool IsInvoking() { return Internal_IsInvokingAll(); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsInvoking(string methodName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool Internal_IsInvokingAll();

        // Null when the game object is inactive (logged).
        public Coroutine StartCoroutine(IEnumerator routine) { return StartCoroutine_Auto(routine); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Coroutine StartCoroutine_Auto(IEnumerator routine);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Coroutine StartCoroutine(string methodName, object value);
        public Coroutine StartCoroutine(string methodName) { return StartCoroutine(methodName, null); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopCoroutine(string methodName);
        public void StopCoroutine(IEnumerator routine) { StopCoroutineViaEnumerator_Auto(routine); }
        public void StopCoroutine(Coroutine routine) { StopCoroutine_Auto(routine); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void StopCoroutineViaEnumerator_Auto(IEnumerator routine);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void StopCoroutine_Auto(Coroutine routine);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopAllCoroutines();

        public extern bool useGUILayout
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed partial class Coroutine
    {
        ~Coroutine() { ReleaseCoroutine(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ReleaseCoroutine();
    }
}
