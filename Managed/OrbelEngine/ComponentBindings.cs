using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    public enum SendMessageOptions { RequireReceiver = 0, DontRequireReceiver = 1 }

    // The engine stores a fast-path query's result into the pointer-sized field that ends at the given address.
    struct ComponentSlot
    {
        public Component component;
        public IntPtr end;
    }

    public partial class Component
    {
        public extern Transform transform
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern GameObject gameObject
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public unsafe Component GetComponent(Type type)
        {
            ComponentSlot slot = new ComponentSlot();
            GetComponentFastPath(type, new IntPtr(&slot.end));
            return slot.component;
        }

        public T GetComponent<T>() where T : Component
        {
            return (T)GetComponent(typeof(T));
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetComponentFastPath(Type type, IntPtr oneFurtherThanResultValue);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponent(string type);

        public void GetComponents(Type type, List<Component> results)
        {
            GetComponentsForListInternal(type, results);
        }

        public void GetComponents<T>(List<T> results)
        {
            GetComponentsForListInternal(typeof(T), results);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetComponentsForListInternal(Type searchType, object resultList);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool CompareTag(string tag);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SendMessageUpwards(string methodName, object value, SendMessageOptions options);
        public void SendMessageUpwards(string methodName) { SendMessageUpwards(methodName, null, SendMessageOptions.RequireReceiver); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SendMessage(string methodName, object value, SendMessageOptions options);
        public void SendMessage(string methodName) { SendMessage(methodName, null, SendMessageOptions.RequireReceiver); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void BroadcastMessage(string methodName, object parameter, SendMessageOptions options);
        public void BroadcastMessage(string methodName) { BroadcastMessage(methodName, null, SendMessageOptions.RequireReceiver); }
    }
}
