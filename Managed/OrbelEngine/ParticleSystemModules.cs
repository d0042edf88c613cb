using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrbelEngine
{
    public enum ParticleSystemCurveMode { Constant = 0, Curve = 1, TwoCurves = 2, TwoConstants = 3 }
    public enum ParticleSystemGradientMode { Color = 0, Gradient = 1, TwoColors = 2, TwoGradients = 3 }
    public enum ParticleSystemSimulationSpace { Local = 0, World = 1 }
    public enum ParticleSystemScalingMode { Hierarchy = 0, Local = 1, Shape = 2 }
    public enum ParticleSystemEmissionType { Time = 0, Distance = 1 }
    public enum ParticleSystemShapeType
    {
        Sphere = 0, SphereShell = 1, Hemisphere = 2, HemisphereShell = 3, Cone = 4, Box = 5, Mesh = 6, ConeShell = 7,
        ConeVolume = 8, ConeVolumeShell = 9, Circle = 10, CircleEdge = 11, SingleSidedEdge = 12, MeshRenderer = 13,
        SkinnedMeshRenderer = 14
    }
    public enum ParticleSystemMeshShapeType { Vertex = 0, Edge = 1, Triangle = 2 }
    public enum ParticleSystemInheritVelocityMode { Initial = 0, Current = 1 }
    public enum ParticleSystemCollisionType { Planes = 0, World = 1 }
    public enum ParticleSystemCollisionMode { Collision3D = 0, Collision2D = 1 }
    public enum ParticleSystemCollisionQuality { High = 0, Medium = 1, Low = 2 }
    public enum ParticleSystemAnimationType { WholeSheet = 0, SingleRow = 1 }

    // A module's number as scripts give it: a constant, a curve times a multiplier, or a random pick between two
    // curves or two constants. Only the constant forms read back from a system.
    [StructLayout(LayoutKind.Sequential)]
    public struct MinMaxCurve
    {
        ParticleSystemCurveMode m_Mode;
        float m_CurveMultiplier;
        AnimationCurve m_CurveMin;
        AnimationCurve m_CurveMax;
        float m_ConstantMin;
        float m_ConstantMax;

        public MinMaxCurve(float constant) : this() { m_Mode = ParticleSystemCurveMode.Constant; m_ConstantMax = constant; }
        public MinMaxCurve(float multiplier, AnimationCurve curve) : this()
        {
            m_Mode = ParticleSystemCurveMode.Curve; m_CurveMultiplier = multiplier; m_CurveMax = curve;
        }
        public MinMaxCurve(float multiplier, AnimationCurve min, AnimationCurve max) : this()
        {
            m_Mode = ParticleSystemCurveMode.TwoCurves; m_CurveMultiplier = multiplier; m_CurveMin = min; m_CurveMax = max;
        }
        public MinMaxCurve(float min, float max) : this()
        {
            m_Mode = ParticleSystemCurveMode.TwoConstants; m_ConstantMin = min; m_ConstantMax = max;
        }

        public ParticleSystemCurveMode mode { get { return m_Mode; } set { m_Mode = value; } }
        public float curveMultiplier { get { return m_CurveMultiplier; } set { m_CurveMultiplier = value; } }
        public AnimationCurve curveMax { get { return m_CurveMax; } set { m_CurveMax = value; } }
        public AnimationCurve curveMin { get { return m_CurveMin; } set { m_CurveMin = value; } }
        public float constantMax { get { return m_ConstantMax; } set { m_ConstantMax = value; } }
        public float constantMin { get { return m_ConstantMin; } set { m_ConstantMin = value; } }

        public static implicit operator MinMaxCurve(float constant) { return new MinMaxCurve(constant); }
    }

    // A module's colour as scripts give it: one colour, a gradient, or a random pick between two of either.
    [StructLayout(LayoutKind.Sequential)]
    public struct MinMaxGradient
    {
        ParticleSystemGradientMode m_Mode;
        Gradient m_GradientMin;
        Gradient m_GradientMax;
        Color m_ColorMin;
        Color m_ColorMax;

        public MinMaxGradient(Color color) : this() { m_Mode = ParticleSystemGradientMode.Color; m_ColorMax = color; }
        public MinMaxGradient(Gradient gradient) : this() { m_Mode = ParticleSystemGradientMode.Gradient; m_GradientMax = gradient; }
        public MinMaxGradient(Color min, Color max) : this()
        {
            m_Mode = ParticleSystemGradientMode.TwoColors; m_ColorMin = min; m_ColorMax = max;
        }
        public MinMaxGradient(Gradient min, Gradient max) : this()
        {
            m_Mode = ParticleSystemGradientMode.TwoGradients; m_GradientMin = min; m_GradientMax = max;
        }

        public ParticleSystemGradientMode mode { get { return m_Mode; } set { m_Mode = value; } }
        public Gradient gradientMax { get { return m_GradientMax; } set { m_GradientMax = value; } }
        public Gradient gradientMin { get { return m_GradientMin; } set { m_GradientMin = value; } }
        public Color colorMax { get { return m_ColorMax; } set { m_ColorMax = value; } }
        public Color colorMin { get { return m_ColorMin; } set { m_ColorMin = value; } }

        public static implicit operator MinMaxGradient(Color color) { return new MinMaxGradient(color); }
    }

    // Every module is a struct holding only its system; each property reads or writes the system's module. On a
    // destroyed system setters do nothing and getters give zero values, except the collision planes and the
    // sub-emitters, which raise NullReferenceException (a sub-emitter index other than 0 or 1 raises
    // IndexOutOfRangeException). Numbers that are not finite are refused with an ArgumentException; values outside a
    // setting's range are brought into it as stored data is.
    public sealed partial class ParticleSystem
    {
        // Particles emitted at once at a time of the loop: between the minimum and maximum count.
        [StructLayout(LayoutKind.Sequential)]
        public struct Burst
        {
            float m_Time;
            ushort m_MinCount;
            ushort m_MaxCount;
            public Burst(float time, short count) { m_Time = time; m_MinCount = (ushort)count; m_MaxCount = (ushort)count; }
            public Burst(float time, short minCount, short maxCount)
            {
                m_Time = time; m_MinCount = (ushort)minCount; m_MaxCount = (ushort)maxCount;
            }
            public float time { get { return m_Time; } set { m_Time = value; } }
            public short minCount { get { return (short)m_MinCount; } set { m_MinCount = (ushort)value; } }
            public short maxCount { get { return (short)m_MaxCount; } set { m_MaxCount = (ushort)value; } }
        }

        public EmissionModule emission { get { return new EmissionModule(this); } }
        public ShapeModule shape { get { return new ShapeModule(this); } }
        public VelocityOverLifetimeModule velocityOverLifetime { get { return new VelocityOverLifetimeModule(this); } }
        public LimitVelocityOverLifetimeModule limitVelocityOverLifetime { get { return new LimitVelocityOverLifetimeModule(this); } }
        public InheritVelocityModule inheritVelocity { get { return new InheritVelocityModule(this); } }
        public ForceOverLifetimeModule forceOverLifetime { get { return new ForceOverLifetimeModule(this); } }
        public ColorOverLifetimeModule colorOverLifetime { get { return new ColorOverLifetimeModule(this); } }
        public ColorBySpeedModule colorBySpeed { get { return new ColorBySpeedModule(this); } }
        public SizeOverLifetimeModule sizeOverLifetime { get { return new SizeOverLifetimeModule(this); } }
        public SizeBySpeedModule sizeBySpeed { get { return new SizeBySpeedModule(this); } }
        public RotationOverLifetimeModule rotationOverLifetime { get { return new RotationOverLifetimeModule(this); } }
        public RotationBySpeedModule rotationBySpeed { get { return new RotationBySpeedModule(this); } }
        public ExternalForcesModule externalForces { get { return new ExternalForcesModule(this); } }
        public CollisionModule collision { get { return new CollisionModule(this); } }
        public SubEmittersModule subEmitters { get { return new SubEmittersModule(this); } }
        public TextureSheetAnimationModule textureSheetAnimation { get { return new TextureSheetAnimationModule(this); } }

        public struct EmissionModule
        {
            ParticleSystem m_ParticleSystem;
            internal EmissionModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public ParticleSystemEmissionType type { get { return (ParticleSystemEmissionType)GetType(m_ParticleSystem); } set { SetType(m_ParticleSystem, (int)value); } }
            public MinMaxCurve rate { get { MinMaxCurve value = new MinMaxCurve(); GetRate(m_ParticleSystem, ref value); return value; } set { SetRate(m_ParticleSystem, ref value); } }
            public int burstCount { get { return GetBurstCount(m_ParticleSystem); } }
            // The first size bursts (all of them when size is negative or too large), at most four.
            public void SetBursts(Burst[] bursts) { SetBursts(m_ParticleSystem, bursts, -1); }
            public void SetBursts(Burst[] bursts, int size) { SetBursts(m_ParticleSystem, bursts, size); }
            // Fills as many bursts as fit; answers how many.
            public int GetBursts(Burst[] bursts) { return GetBursts(m_ParticleSystem, bursts); }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetType(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetType(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRate(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRate(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetBurstCount(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetBursts(ParticleSystem system, Burst[] bursts, int size);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetBursts(ParticleSystem system, Burst[] bursts);
        }
        public struct ShapeModule
        {
            ParticleSystem m_ParticleSystem;
            internal ShapeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public ParticleSystemShapeType shapeType { get { return (ParticleSystemShapeType)GetShapeType(m_ParticleSystem); } set { SetShapeType(m_ParticleSystem, (int)value); } }
            public bool randomDirection { get { return GetRandomDirection(m_ParticleSystem); } set { SetRandomDirection(m_ParticleSystem, value); } }
            public float radius { get { return GetRadius(m_ParticleSystem); } set { SetRadius(m_ParticleSystem, value); } }
            public float angle { get { return GetAngle(m_ParticleSystem); } set { SetAngle(m_ParticleSystem, value); } }
            public float length { get { return GetLength(m_ParticleSystem); } set { SetLength(m_ParticleSystem, value); } }
            public Vector3 box { get { Vector3 value; INTERNAL_CALL_GetBox(m_ParticleSystem, out value); return value; } set { INTERNAL_CALL_SetBox(m_ParticleSystem, ref value); } }
            public float arc { get { return GetArc(m_ParticleSystem); } set { SetArc(m_ParticleSystem, value); } }
            public ParticleSystemMeshShapeType meshShapeType { get { return (ParticleSystemMeshShapeType)GetMeshShapeType(m_ParticleSystem); } set { SetMeshShapeType(m_ParticleSystem, (int)value); } }
            public Mesh mesh { get { return (Mesh)GetMesh(m_ParticleSystem); } set { SetMesh(m_ParticleSystem, value); } }
            public MeshRenderer meshRenderer { get { return (MeshRenderer)GetMeshRenderer(m_ParticleSystem); } set { SetMeshRenderer(m_ParticleSystem, value); } }
            public SkinnedMeshRenderer skinnedMeshRenderer { get { return (SkinnedMeshRenderer)GetSkinnedMeshRenderer(m_ParticleSystem); } set { SetSkinnedMeshRenderer(m_ParticleSystem, value); } }
            public bool useMeshMaterialIndex { get { return GetUseMeshMaterialIndex(m_ParticleSystem); } set { SetUseMeshMaterialIndex(m_ParticleSystem, value); } }
            public int meshMaterialIndex { get { return GetMeshMaterialIndex(m_ParticleSystem); } set { SetMeshMaterialIndex(m_ParticleSystem, value); } }
            public bool useMeshColors { get { return GetUseMeshColors(m_ParticleSystem); } set { SetUseMeshColors(m_ParticleSystem, value); } }
            public float normalOffset { get { return GetNormalOffset(m_ParticleSystem); } set { SetNormalOffset(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetShapeType(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetShapeType(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRandomDirection(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetRandomDirection(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRadius(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRadius(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAngle(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetAngle(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLength(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetLength(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetBox(ParticleSystem system, ref Vector3 value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetBox(ParticleSystem system, out Vector3 value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetArc(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetArc(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMeshShapeType(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMeshShapeType(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMesh(ParticleSystem system, Object value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern Object GetMesh(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMeshRenderer(ParticleSystem system, Object value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern Object GetMeshRenderer(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSkinnedMeshRenderer(ParticleSystem system, Object value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern Object GetSkinnedMeshRenderer(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetUseMeshMaterialIndex(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetUseMeshMaterialIndex(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMeshMaterialIndex(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMeshMaterialIndex(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetUseMeshColors(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetUseMeshColors(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetNormalOffset(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetNormalOffset(ParticleSystem system);
        }
        public struct VelocityOverLifetimeModule
        {
            ParticleSystem m_ParticleSystem;
            internal VelocityOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve value = new MinMaxCurve(); GetX(m_ParticleSystem, ref value); return value; } set { SetX(m_ParticleSystem, ref value); } }
            public MinMaxCurve y { get { MinMaxCurve value = new MinMaxCurve(); GetY(m_ParticleSystem, ref value); return value; } set { SetY(m_ParticleSystem, ref value); } }
            public MinMaxCurve z { get { MinMaxCurve value = new MinMaxCurve(); GetZ(m_ParticleSystem, ref value); return value; } set { SetZ(m_ParticleSystem, ref value); } }
            public ParticleSystemSimulationSpace space { get { return GetWorldSpace(m_ParticleSystem) ? ParticleSystemSimulationSpace.World : ParticleSystemSimulationSpace.Local; } set { SetWorldSpace(m_ParticleSystem, value == ParticleSystemSimulationSpace.World); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetWorldSpace(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetWorldSpace(ParticleSystem system);
        }
        public struct LimitVelocityOverLifetimeModule
        {
            ParticleSystem m_ParticleSystem;
            internal LimitVelocityOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve limitX { get { MinMaxCurve value = new MinMaxCurve(); GetX(m_ParticleSystem, ref value); return value; } set { SetX(m_ParticleSystem, ref value); } }
            public MinMaxCurve limitY { get { MinMaxCurve value = new MinMaxCurve(); GetY(m_ParticleSystem, ref value); return value; } set { SetY(m_ParticleSystem, ref value); } }
            public MinMaxCurve limitZ { get { MinMaxCurve value = new MinMaxCurve(); GetZ(m_ParticleSystem, ref value); return value; } set { SetZ(m_ParticleSystem, ref value); } }
            public MinMaxCurve limit { get { MinMaxCurve value = new MinMaxCurve(); GetMagnitude(m_ParticleSystem, ref value); return value; } set { SetMagnitude(m_ParticleSystem, ref value); } }
            public float dampen { get { return GetDampen(m_ParticleSystem); } set { SetDampen(m_ParticleSystem, value); } }
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
            public ParticleSystemSimulationSpace space { get { return GetWorldSpace(m_ParticleSystem) ? ParticleSystemSimulationSpace.World : ParticleSystemSimulationSpace.Local; } set { SetWorldSpace(m_ParticleSystem, value == ParticleSystemSimulationSpace.World); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMagnitude(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetMagnitude(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDampen(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetDampen(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSeparateAxes(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSeparateAxes(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetWorldSpace(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetWorldSpace(ParticleSystem system);
        }
        public struct InheritVelocityModule
        {
            ParticleSystem m_ParticleSystem;
            internal InheritVelocityModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public ParticleSystemInheritVelocityMode mode { get { return (ParticleSystemInheritVelocityMode)GetMode(m_ParticleSystem); } set { SetMode(m_ParticleSystem, (int)value); } }
            public MinMaxCurve curve { get { MinMaxCurve value = new MinMaxCurve(); GetCurve(m_ParticleSystem, ref value); return value; } set { SetCurve(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMode(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMode(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCurve(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetCurve(ParticleSystem system, ref MinMaxCurve curve);
        }
        public struct ForceOverLifetimeModule
        {
            ParticleSystem m_ParticleSystem;
            internal ForceOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve value = new MinMaxCurve(); GetX(m_ParticleSystem, ref value); return value; } set { SetX(m_ParticleSystem, ref value); } }
            public MinMaxCurve y { get { MinMaxCurve value = new MinMaxCurve(); GetY(m_ParticleSystem, ref value); return value; } set { SetY(m_ParticleSystem, ref value); } }
            public MinMaxCurve z { get { MinMaxCurve value = new MinMaxCurve(); GetZ(m_ParticleSystem, ref value); return value; } set { SetZ(m_ParticleSystem, ref value); } }
            public ParticleSystemSimulationSpace space { get { return GetWorldSpace(m_ParticleSystem) ? ParticleSystemSimulationSpace.World : ParticleSystemSimulationSpace.Local; } set { SetWorldSpace(m_ParticleSystem, value == ParticleSystemSimulationSpace.World); } }
            public bool randomized { get { return GetRandomized(m_ParticleSystem); } set { SetRandomized(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetWorldSpace(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetWorldSpace(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRandomized(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetRandomized(ParticleSystem system);
        }
        public struct ColorOverLifetimeModule
        {
            ParticleSystem m_ParticleSystem;
            internal ColorOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxGradient color { get { MinMaxGradient value = new MinMaxGradient(); GetColor(m_ParticleSystem, ref value); return value; } set { SetColor(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetColor(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetColor(ParticleSystem system, ref MinMaxGradient gradient);
        }
        public struct ColorBySpeedModule
        {
            ParticleSystem m_ParticleSystem;
            internal ColorBySpeedModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxGradient color { get { MinMaxGradient value = new MinMaxGradient(); GetColor(m_ParticleSystem, ref value); return value; } set { SetColor(m_ParticleSystem, ref value); } }
            public Vector2 range { get { Vector2 value; INTERNAL_CALL_GetRange(m_ParticleSystem, out value); return value; } set { INTERNAL_CALL_SetRange(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetColor(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetColor(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetRange(ParticleSystem system, ref Vector2 value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetRange(ParticleSystem system, out Vector2 value);
        }
        public struct SizeOverLifetimeModule
        {
            ParticleSystem m_ParticleSystem;
            internal SizeOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve size { get { MinMaxCurve value = new MinMaxCurve(); GetSize(m_ParticleSystem, ref value); return value; } set { SetSize(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSize(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetSize(ParticleSystem system, ref MinMaxCurve curve);
        }
        public struct SizeBySpeedModule
        {
            ParticleSystem m_ParticleSystem;
            internal SizeBySpeedModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve size { get { MinMaxCurve value = new MinMaxCurve(); GetSize(m_ParticleSystem, ref value); return value; } set { SetSize(m_ParticleSystem, ref value); } }
            public Vector2 range { get { Vector2 value; INTERNAL_CALL_GetRange(m_ParticleSystem, out value); return value; } set { INTERNAL_CALL_SetRange(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSize(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetSize(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetRange(ParticleSystem system, ref Vector2 value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetRange(ParticleSystem system, out Vector2 value);
        }
        public struct RotationOverLifetimeModule
        {
            ParticleSystem m_ParticleSystem;
            internal RotationOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve value = new MinMaxCurve(); GetX(m_ParticleSystem, ref value); return value; } set { SetX(m_ParticleSystem, ref value); } }
            public MinMaxCurve y { get { MinMaxCurve value = new MinMaxCurve(); GetY(m_ParticleSystem, ref value); return value; } set { SetY(m_ParticleSystem, ref value); } }
            public MinMaxCurve z { get { MinMaxCurve value = new MinMaxCurve(); GetZ(m_ParticleSystem, ref value); return value; } set { SetZ(m_ParticleSystem, ref value); } }
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSeparateAxes(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSeparateAxes(ParticleSystem system);
        }
        public struct RotationBySpeedModule
        {
            ParticleSystem m_ParticleSystem;
            internal RotationBySpeedModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve value = new MinMaxCurve(); GetX(m_ParticleSystem, ref value); return value; } set { SetX(m_ParticleSystem, ref value); } }
            public MinMaxCurve y { get { MinMaxCurve value = new MinMaxCurve(); GetY(m_ParticleSystem, ref value); return value; } set { SetY(m_ParticleSystem, ref value); } }
            public MinMaxCurve z { get { MinMaxCurve value = new MinMaxCurve(); GetZ(m_ParticleSystem, ref value); return value; } set { SetZ(m_ParticleSystem, ref value); } }
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
            public Vector2 range { get { Vector2 value; INTERNAL_CALL_GetRange(m_ParticleSystem, out value); return value; } set { INTERNAL_CALL_SetRange(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSeparateAxes(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSeparateAxes(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetRange(ParticleSystem system, ref Vector2 value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetRange(ParticleSystem system, out Vector2 value);
        }
        public struct ExternalForcesModule
        {
            ParticleSystem m_ParticleSystem;
            internal ExternalForcesModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public float multiplier { get { return GetMultiplier(m_ParticleSystem); } set { SetMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetMultiplier(ParticleSystem system);
        }
        public struct CollisionModule
        {
            ParticleSystem m_ParticleSystem;
            internal CollisionModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public ParticleSystemCollisionType type { get { return (ParticleSystemCollisionType)GetType(m_ParticleSystem); } set { SetType(m_ParticleSystem, (int)value); } }
            public ParticleSystemCollisionMode mode { get { return (ParticleSystemCollisionMode)GetMode(m_ParticleSystem); } set { SetMode(m_ParticleSystem, (int)value); } }
            public MinMaxCurve dampen { get { MinMaxCurve value = new MinMaxCurve(); GetDampen(m_ParticleSystem, ref value); return value; } set { SetDampen(m_ParticleSystem, ref value); } }
            public MinMaxCurve bounce { get { MinMaxCurve value = new MinMaxCurve(); GetBounce(m_ParticleSystem, ref value); return value; } set { SetBounce(m_ParticleSystem, ref value); } }
            public MinMaxCurve lifetimeLoss { get { MinMaxCurve value = new MinMaxCurve(); GetEnergyLoss(m_ParticleSystem, ref value); return value; } set { SetEnergyLoss(m_ParticleSystem, ref value); } }
            public float minKillSpeed { get { return GetMinKillSpeed(m_ParticleSystem); } set { SetMinKillSpeed(m_ParticleSystem, value); } }
            public int collidesWith { get { return GetCollidesWith(m_ParticleSystem); } set { SetCollidesWith(m_ParticleSystem, value); } }
            public bool enableDynamicColliders { get { return GetEnableDynamicColliders(m_ParticleSystem); } set { SetEnableDynamicColliders(m_ParticleSystem, value); } }
            public bool enableInteriorCollisions { get { return GetEnableInteriorCollisions(m_ParticleSystem); } set { SetEnableInteriorCollisions(m_ParticleSystem, value); } }
            public int maxCollisionShapes { get { return GetMaxCollisionShapes(m_ParticleSystem); } set { SetMaxCollisionShapes(m_ParticleSystem, value); } }
            public ParticleSystemCollisionQuality quality { get { return (ParticleSystemCollisionQuality)GetQuality(m_ParticleSystem); } set { SetQuality(m_ParticleSystem, (int)value); } }
            public float voxelSize { get { return GetVoxelSize(m_ParticleSystem); } set { SetVoxelSize(m_ParticleSystem, value); } }
            public float radiusScale { get { return GetRadiusScale(m_ParticleSystem); } set { SetRadiusScale(m_ParticleSystem, value); } }
            public bool sendCollisionMessages { get { return GetUsesCollisionMessages(m_ParticleSystem); } set { SetUsesCollisionMessages(m_ParticleSystem, value); } }
            // Index clamped to the six plane slots.
            public void SetPlane(int index, Transform transform) { SetPlane(m_ParticleSystem, index, transform); }
            public Transform GetPlane(int index) { return GetPlane(m_ParticleSystem, index); }
            public int maxPlaneCount { get { return GetMaxPlaneCount(m_ParticleSystem); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetType(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetType(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMode(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMode(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDampen(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetDampen(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetBounce(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetBounce(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnergyLoss(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetEnergyLoss(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMinKillSpeed(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetMinKillSpeed(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCollidesWith(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetCollidesWith(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnableDynamicColliders(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnableDynamicColliders(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnableInteriorCollisions(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnableInteriorCollisions(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMaxCollisionShapes(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMaxCollisionShapes(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetQuality(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetQuality(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetVoxelSize(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetVoxelSize(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRadiusScale(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRadiusScale(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetUsesCollisionMessages(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetUsesCollisionMessages(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPlane(ParticleSystem system, int index, Transform transform);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern Transform GetPlane(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMaxPlaneCount(ParticleSystem system);
        }
        public struct SubEmittersModule
        {
            ParticleSystem m_ParticleSystem;
            internal SubEmittersModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public ParticleSystem birth0 { get { return GetBirth(m_ParticleSystem, 0); } set { SetBirth(m_ParticleSystem, 0, value); } }
            public ParticleSystem birth1 { get { return GetBirth(m_ParticleSystem, 1); } set { SetBirth(m_ParticleSystem, 1, value); } }
            public ParticleSystem collision0 { get { return GetCollision(m_ParticleSystem, 0); } set { SetCollision(m_ParticleSystem, 0, value); } }
            public ParticleSystem collision1 { get { return GetCollision(m_ParticleSystem, 1); } set { SetCollision(m_ParticleSystem, 1, value); } }
            public ParticleSystem death0 { get { return GetDeath(m_ParticleSystem, 0); } set { SetDeath(m_ParticleSystem, 0, value); } }
            public ParticleSystem death1 { get { return GetDeath(m_ParticleSystem, 1); } set { SetDeath(m_ParticleSystem, 1, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetBirth(ParticleSystem system, int index, ParticleSystem subEmitter);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern ParticleSystem GetBirth(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCollision(ParticleSystem system, int index, ParticleSystem subEmitter);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern ParticleSystem GetCollision(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDeath(ParticleSystem system, int index, ParticleSystem subEmitter);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern ParticleSystem GetDeath(ParticleSystem system, int index);
        }
        public struct TextureSheetAnimationModule
        {
            ParticleSystem m_ParticleSystem;
            internal TextureSheetAnimationModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public int numTilesX { get { return GetNumTilesX(m_ParticleSystem); } set { SetNumTilesX(m_ParticleSystem, value); } }
            public int numTilesY { get { return GetNumTilesY(m_ParticleSystem); } set { SetNumTilesY(m_ParticleSystem, value); } }
            public ParticleSystemAnimationType animation { get { return (ParticleSystemAnimationType)GetAnimationType(m_ParticleSystem); } set { SetAnimationType(m_ParticleSystem, (int)value); } }
            public bool useRandomRow { get { return GetUseRandomRow(m_ParticleSystem); } set { SetUseRandomRow(m_ParticleSystem, value); } }
            public MinMaxCurve frameOverTime { get { MinMaxCurve value = new MinMaxCurve(); GetFrameOverTime(m_ParticleSystem, ref value); return value; } set { SetFrameOverTime(m_ParticleSystem, ref value); } }
            public int cycleCount { get { return GetCycleCount(m_ParticleSystem); } set { SetCycleCount(m_ParticleSystem, value); } }
            public int rowIndex { get { return GetRowIndex(m_ParticleSystem); } set { SetRowIndex(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetNumTilesX(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetNumTilesX(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetNumTilesY(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetNumTilesY(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAnimationType(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetAnimationType(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetUseRandomRow(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetUseRandomRow(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFrameOverTime(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetFrameOverTime(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCycleCount(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetCycleCount(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRowIndex(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetRowIndex(ParticleSystem system);
        }
    }
}
