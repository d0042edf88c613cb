using OrbelEngine;

namespace Sample
{
    // The workbench: fills a compute buffer with 0 to 15, reads it back into -1s and says how many came back; where
    // the device runs compute shaders it doubles the values with the "Double" kernel and says what it read then.
    public class Doubler : MonoBehaviour
    {
        const int Count = 16;
        public ComputeShader shader;

        void Start()
        {
            ComputeBuffer buffer = new ComputeBuffer(Count, 4);
            float[] values = new float[Count];
            for (int i = 0; i < Count; ++i)
                values[i] = i;
            buffer.SetData(values);
            Debug.Log("ComputeBuffer " + buffer.count + " x " + buffer.stride + ": read back " +
                      ReadBack(buffer, 1.0f) + " of " + Count);
            if (SystemInfo.supportsComputeShaders && shader != null)
            {
                int kernel = shader.FindKernel("CSMain");
                shader.SetBuffer(kernel, "_Values", buffer);
                shader.Dispatch(kernel, 1, 1, 1);
                float[] back = new float[Count];
                int doubled = ReadBack(buffer, 2.0f, back);
                // Whole numbers: the values are small integers.
                Debug.Log("Compute doubled " + doubled + " values, last " + (int)back[Count - 1]);
                Collect(buffer);
                Paint();
            }
            else
            {
                Debug.Log("Compute shaders not supported on this device");
            }
            buffer.Release();
        }

        // The "Collect" kernel appends the doubled values above 20; the append buffer's counter says how many.
        void Collect(ComputeBuffer values)
        {
            int kernel = shader.FindKernel("Collect");
            ComputeBuffer collected = new ComputeBuffer(Count, 4, ComputeBufferType.Append);
            ComputeBuffer count = new ComputeBuffer(1, 4, ComputeBufferType.Raw);
            shader.SetBuffer(kernel, "_Values", values);
            shader.SetBuffer(kernel, "_Collected", collected);
            shader.Dispatch(kernel, 1, 1, 1);
            ComputeBuffer.CopyCount(collected, count, 0);
            int[] counted = new int[1];
            count.GetData(counted);
            float[] back = new float[Count];
            collected.GetData(back);
            int above = 0;
            for (int i = 0; i < counted[0] && i < Count; ++i)
                if (back[i] > 20.0f)
                    ++above;
            Debug.Log("Compute collected " + above + " values above 20");
            count.Release();
            collected.Release();
        }

        // The "Paint" kernel writes one colour into a random-write render texture, read back through a Texture2D.
        void Paint()
        {
            int kernel = shader.FindKernel("Paint");
            RenderTexture target = new RenderTexture(4, 4, 0, RenderTextureFormat.ARGB32);
            target.enableRandomWrite = true;
            target.Create();
            shader.SetTexture(kernel, "_Result", target);
            shader.Dispatch(kernel, 1, 1, 1);
            RenderTexture previous = RenderTexture.active;
            RenderTexture.active = target;
            Texture2D copy = new Texture2D(4, 4);
            copy.ReadPixels(new Rect(0, 0, 4, 4), 0, 0, false);
            RenderTexture.active = previous;
            int painted = 0;
            foreach (Color32 texel in copy.GetPixels32())
                if (texel.r == 51 && texel.g == 102 && texel.b == 204 && texel.a == 255)
                    ++painted;
            Debug.Log("Compute painted " + painted + " of 16 texels");
            target.Release();
        }

        // How many elements read back as index x factor, into an array of -1s.
        static int ReadBack(ComputeBuffer buffer, float factor, float[] back = null)
        {
            if (back == null)
                back = new float[Count];
            for (int i = 0; i < Count; ++i)
                back[i] = -1.0f;
            buffer.GetData(back);
            int matching = 0;
            for (int i = 0; i < Count; ++i)
                if (back[i] == i * factor)
                    ++matching;
            return matching;
        }
    }
}
