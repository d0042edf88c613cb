using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrbelEngine
{
    [Flags]
    public enum ComputeBufferType { Default = 0, Raw = 1, Append = 2, Counter = 4, IndirectArguments = 256 }

    // A device buffer of count elements of stride bytes; the engine keeps the native buffer in m_Ptr.
    public sealed class ComputeBuffer : IDisposable
    {
        internal IntPtr m_Ptr;

        public ComputeBuffer(int count, int stride) : this(count, stride, ComputeBufferType.Default) {}
        public ComputeBuffer(int count, int stride, ComputeBufferType type)
        {
            if (count <= 0)
                throw new ArgumentException("Attempting to create a zero length compute buffer", "count");
            if (stride <= 0)
                throw new ArgumentException("Attempting to create a compute buffer with a negative or null stride",
                                            "stride");
            InitBuffer(this, count, stride, type);
        }
        ~ComputeBuffer() { Dispose(false); }

        public void Dispose()
        {
            Dispose(true);
            GC.SuppressFinalize(this);
        }
        void Dispose(bool disposing) { DestroyBuffer(this); }
        public void Release() { Dispose(); }

        public extern int count { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int stride { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public void SetData(Array data) { InternalSetData(data, ElementSize(data)); }
        public void GetData(Array data) { InternalGetData(data, ElementSize(data)); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CopyCount(ComputeBuffer src, ComputeBuffer dst, int dstOffset);

        static int ElementSize(Array data)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            return Marshal.SizeOf(data.GetType().GetElementType());
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void InitBuffer(ComputeBuffer buf, int count, int stride, ComputeBufferType type);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DestroyBuffer(ComputeBuffer buf);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalSetData(Array data, int elemSize);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalGetData(Array data, int elemSize);
    }

    // Kernels compiled for the device, dispatched in thread groups; values are shared by every kernel.
    public sealed class ComputeShader : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int FindKernel(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetFloat(string name, float val);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetInt(string name, int val);
        public void SetVector(string name, Vector4 val) { INTERNAL_CALL_SetVector(this, name, ref val); }
        public void SetFloats(string name, params float[] values) { Internal_SetFloats(name, values); }
        public void SetInts(string name, params int[] values) { Internal_SetInts(name, values); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTexture(int kernelIndex, string name, Texture texture);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBuffer(int kernelIndex, string name, ComputeBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispatch(int kernelIndex, int threadGroupsX, int threadGroupsY, int threadGroupsZ);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetVector(ComputeShader self, string name, ref Vector4 val);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetFloats(string name, float[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetInts(string name, int[] values);
    }

    public partial class Material
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBuffer(string propertyName, ComputeBuffer buffer);
    }

    public partial class Shader
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGlobalBuffer(string propertyName, ComputeBuffer buffer);
    }
}
