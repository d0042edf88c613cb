using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // Draws its positions as a camera-facing ribbon, widths and colours going from the first to the last.
    public class LineRenderer : Renderer
    {
        public void SetWidth(float start, float end) { INTERNAL_CALL_SetWidth(this, start, end); }
        public void SetColors(Color start, Color end) { INTERNAL_CALL_SetColors(this, ref start, ref end); }
        public void SetVertexCount(int count) { INTERNAL_CALL_SetVertexCount(this, count); }
        public void SetPosition(int index, Vector3 position) { INTERNAL_CALL_SetPosition(this, index, ref position); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPositions(Vector3[] positions);

        public extern bool useWorldSpace
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetWidth(LineRenderer self, float start, float end);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetColors(LineRenderer self, ref Color start, ref Color end);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetVertexCount(LineRenderer self, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetPosition(LineRenderer self, int index, ref Vector3 position);
    }

    // Leaves a fading ribbon behind its moving object.
    public class TrailRenderer : Renderer
    {
        public extern float time
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float startWidth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float endWidth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool autodestruct
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear();
    }
}
