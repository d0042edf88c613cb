using System.Globalization;
using OrbelEngine;

namespace Sample {
// One of the two ears around the fountain's low-pass filter: the "before" ear comes ahead of the filter on the
// fountain, the "after" ear behind it, so they hear the chime as it goes in and as it comes out. Each sums the
// squares of what it hears, on the mixing thread, once the game has run 0.2 s (the filter has settled by then);
// at 1 s the "after" ear tells how much of the tone passes: its RMS over the "before" ear's. A batch run's quit
// waits for that line.
public class FountainEar : MonoBehaviour
{
    const float ListenFrom = 0.2f;
    const float TellAt = 1.0f;
    static FountainEar s_Before;

    public string position;
    readonly object m_Lock = new object();
    double m_SumOfSquares;
    long m_Samples;
    volatile bool m_Listening;
    bool m_Told;
    readonly QuitHold m_QuitHold = new QuitHold();

    bool IsAfter
    {
        get {
            return position == "after";
        }
    }

    void Awake()
    {
        if (position == "before")
            s_Before = this;
    }

    void Update()
    {
        m_QuitHold.Tick();
        if (Time.time >= ListenFrom)
            m_Listening = true;
        if (!IsAfter || m_Told || Time.time < TellAt)
            return;
        m_Told = true;
        double before = s_Before != null ? s_Before.MeanSquare() : 0;
        double after = MeanSquare();
        if (before > 0)
            Debug.Log("Fountain low-pass passes " +
                          System.Math.Sqrt(after / before).ToString("0.00", CultureInfo.InvariantCulture) +
                          " of the tone",
                      this);
        else
            Debug.Log("Fountain low-pass heard no tone", this);
        m_QuitHold.Release();
    }

    void OnApplicationQuit()
    {
        if (IsAfter)
            m_QuitHold.OnQuitAsked(this, m_Told);
    }

    double MeanSquare() { lock (m_Lock) return m_Samples > 0 ? m_SumOfSquares / m_Samples : 0; }

    // On the mixing thread: the block passes on as it is.
    void OnAudioFilterRead(float[] data, int channels)
    {
        if (!m_Listening)
            return;
        double sum = 0;
        for (int i = 0; i < data.Length; ++i)
            sum += (double)data[i] * data[i];
        lock (m_Lock)
        {
            m_SumOfSquares += sum;
            m_Samples += data.Length;
        }
    }
}
}
