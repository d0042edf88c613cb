using System;
using OrbelEngine;

namespace Sample
{
    // The hiker walks at 4 m/s from the foot of the hill to its top, passing the trailhead's trigger on the way; at
    // the top it reports whether it stands on ground and on the hill's surface: its feet within 0.15 of the
    // terrain's height there, on the terrain its collider carries. The game does not end before the hiker has
    // arrived: a quit asked earlier waits for it, at most 10 seconds.
    public class Hiker : MonoBehaviour
    {
        const float Speed = 4.0f;
        const float TopX = 0.0f, TopZ = 28.0f;
        const float Arrived = 0.5f;
        const float SurfaceTolerance = 0.15f;
        CharacterController m_Controller;
        bool m_Passed;
        bool m_OnTop;
        readonly QuitHold m_QuitHold = new QuitHold();

        void Start()
        {
            m_Controller = GetComponent<CharacterController>();
        }

        void Update()
        {
            m_QuitHold.Tick();
            if (m_OnTop || m_Controller == null)
                return;
            Vector3 position = transform.position;
            float dx = TopX - position.x, dz = TopZ - position.z;
            float distance = (float)Math.Sqrt(dx * dx + dz * dz);
            if (distance < Arrived) {
                ReportTheTop(position);
                return;
            }
            m_Controller.SimpleMove(new Vector3(dx * Speed / distance, 0, dz * Speed / distance));
        }

        void ReportTheTop(Vector3 feet)
        {
            m_OnTop = true;
            GameObject hill = GameObject.Find("Hill");
            Terrain terrain = hill ? hill.GetComponent<Terrain>() : null;
            TerrainCollider ground = hill ? hill.GetComponent<TerrainCollider>() : null;
            bool onSurface = terrain && ground && ground.terrainData == terrain.terrainData &&
                             Math.Abs(feet.y - terrain.SampleHeight(feet)) <= SurfaceTolerance;
            Debug.Log("Hiker on the hilltop: grounded " + m_Controller.isGrounded + ", on the surface " + onSurface,
                      this);
            m_QuitHold.Release();
        }

        void OnTriggerEnter(Collider other)
        {
            if (m_Passed)
                return;
            m_Passed = true;
            Debug.Log("Hiker passed the " + other.gameObject.name, this);
        }

        void OnApplicationQuit()
        {
            m_QuitHold.OnQuitAsked(this, m_OnTop);
        }

        // Disabled or destroyed, it no longer waits for anything.
        void OnDisable()
        {
            m_QuitHold.Release();
        }
    }
}
