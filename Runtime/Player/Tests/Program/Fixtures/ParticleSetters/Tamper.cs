using OrbelEngine;

namespace Sample
{
    // Gives its particle system and renderer values outside every range through the script calls, says what was
    // stored, lets the system step and draw for a while, then switches to mesh mode without a mesh and quits.
    public class Tamper : MonoBehaviour
    {
        const int Frames = 20;
        int m_Frames;
        ParticleSystem m_System;
        ParticleSystemRenderer m_Renderer;

        // Hundredths by integer arithmetic, as the sample's scripts format numbers.
        static string F(float value)
        {
            long hundredths = (long)System.Math.Round(value * 100.0);
            string sign = hundredths < 0 ? "-" : "";
            long magnitude = System.Math.Abs(hundredths);
            return sign + (magnitude / 100) + "." + (magnitude % 100 + 100).ToString().Substring(1);
        }

        void Start()
        {
            m_System = GetComponent<ParticleSystem>();
            m_Renderer = GetComponent<ParticleSystemRenderer>();
            var shape = m_System.shape;
            shape.shapeType = (ParticleSystemShapeType)99;
            shape.radius = -1;
            shape.meshShapeType = (ParticleSystemMeshShapeType)(-4);
            var sheet = m_System.textureSheetAnimation;
            sheet.enabled = true;
            sheet.numTilesX = 0;
            sheet.numTilesY = -7;
            sheet.rowIndex = 50;
            sheet.cycleCount = -3;
            sheet.animation = (ParticleSystemAnimationType)9;
            sheet.frameOverTime = new MinMaxCurve(-2, 5);
            var collision = m_System.collision;
            collision.enabled = true;
            collision.type = ParticleSystemCollisionType.World;
            collision.mode = (ParticleSystemCollisionMode)7;
            collision.voxelSize = 0;
            collision.quality = (ParticleSystemCollisionQuality)99;
            collision.radiusScale = -1;
            var emission = m_System.emission;
            var bursts = new ParticleSystem.Burst[6];
            for (int i = 0; i < bursts.Length; ++i)
                bursts[i] = new ParticleSystem.Burst(-i, 30, 10);
            emission.SetBursts(bursts, -1);
            emission.rate = new MinMaxCurve(-5, 1000);
            var limit = m_System.limitVelocityOverLifetime;
            limit.enabled = true;
            limit.dampen = 7;
            limit.limit = new MinMaxCurve(-3);
            var sizeBySpeed = m_System.sizeBySpeed;
            sizeBySpeed.enabled = true;
            sizeBySpeed.range = new Vector2 { x = 5, y = 5 };
            m_Renderer.renderMode = (ParticleSystemRenderMode)65539;
            m_Renderer.sortMode = (ParticleSystemSortMode)65537;
            m_Renderer.maxParticleSize = -3;
            Debug.Log("Tamper stored: shape " + (int)shape.shapeType + " radius " + F(shape.radius) +
                      ", tiles " + sheet.numTilesX + "x" + sheet.numTilesY + " row " + sheet.rowIndex + " cycles " +
                      sheet.cycleCount + ", collision mode " + (int)collision.mode + " quality " + (int)collision.quality +
                      " voxel x1000 " + F(collision.voxelSize * 1000) + ", bursts " + emission.burstCount +
                      ", render " + (int)m_Renderer.renderMode + " sort " + (int)m_Renderer.sortMode, this);
        }

        void Update()
        {
            ++m_Frames;
            if (m_Frames == Frames) {
                Debug.Log("Tamper drew " + Frames + " frames, " + (m_System.particleCount > 0 ? "with" : "without") +
                          " particles", this);
                m_Renderer.renderMode = (ParticleSystemRenderMode)65540;
                m_Renderer.mesh = null;
            }
            if (m_Frames == Frames + 5) {
                Debug.Log("Tamper drew mesh mode without a mesh", this);
                Application.Quit();
            }
        }
    }
}
