using System;
using OrbelEngine;

namespace Sample
{
    // The sample's bell: hung on a character joint by the lamp post, given a sideways knock at Start; after two
    // seconds it tells whether its largest tilt reached the joint's 20-degree swing limit (within 3 degrees). The
    // game does not end before it has told, at most 10 seconds.
    public class Bell : MonoBehaviour
    {
        const float WatchSeconds = 2;
        const float Limit = 20;
        float m_Started;
        float m_LargestTilt;
        bool m_Told;
        readonly QuitHold m_QuitHold = new QuitHold();

        void Start()
        {
            m_Started = Time.time;
            Rigidbody body = GetComponent<Rigidbody>();
            if (body != null)
                body.AddForce(new Vector3(1, 0, 0), ForceMode.Impulse);
        }

        void FixedUpdate()
        {
            if (m_Told)
                return;
            Vector3 up = transform.TransformDirection(new Vector3(0, 1, 0));
            float tilt = (float)(Math.Acos(Math.Max(-1.0, Math.Min(1.0, up.y))) * 180.0 / Math.PI);
            m_LargestTilt = Math.Max(m_LargestTilt, tilt);
            if (Time.time - m_Started < WatchSeconds)
                return;
            m_Told = true;
            bool atLimit = Math.Abs(m_LargestTilt - Limit) <= 3;
            Debug.Log("Bell swung to its 20-degree limit: " + atLimit, this);
            m_QuitHold.Release();
        }

        void Update()
        {
            m_QuitHold.Tick();
        }

        void OnApplicationQuit()
        {
            m_QuitHold.OnQuitAsked(this, m_Told);
        }

        void OnDisable()
        {
            m_QuitHold.Release();
        }
    }
}
