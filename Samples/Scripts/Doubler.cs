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
            }
            else
            {
                Debug.Log("Compute shaders not supported on this device");
            }
            buffer.Release();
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
