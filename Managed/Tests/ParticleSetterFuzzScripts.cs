using System;
using System.Collections.Generic;
using System.Reflection;
using OrbelEngine;

namespace ParticleFuzz
{
    // Sets the particle system's, its modules' and its renderer's script properties from bytes: every writable
    // property found by reflection, with values of every bit pattern (NaN, infinities, huge, negative, enums
    // outside their values), curve and gradient forms of any mode with or without their objects, bursts of any
    // count and size, planes and sub-emitters at any index. Refusals (ArgumentException, IndexOutOfRangeException)
    // are expected; anything else escaping a call is a fault.
    public static class Driver
    {
        struct Target
        {
            public PropertyInfo module; // null: the property is the system's or the renderer's own
            public PropertyInfo member;
            public bool onRenderer;
        }

        static List<Target> s_Targets;
        static readonly AnimationCurve s_Curve = new AnimationCurve(new Keyframe(0, 1), new Keyframe(0.5f, -2),
                                                                    new Keyframe(1, 3));
        static readonly Gradient s_Gradient = new Gradient();

        static List<Target> Targets()
        {
            if (s_Targets != null)
                return s_Targets;
            s_Targets = new List<Target>();
            foreach (PropertyInfo module in typeof(ParticleSystem).GetProperties())
                if (module.PropertyType.IsValueType && module.PropertyType.IsNested && module.PropertyType.DeclaringType == typeof(ParticleSystem))
                    foreach (PropertyInfo member in module.PropertyType.GetProperties())
                        if (member.CanWrite)
                            s_Targets.Add(new Target { module = module, member = member });
            foreach (PropertyInfo member in typeof(ParticleSystem).GetProperties(BindingFlags.Public | BindingFlags.Instance | BindingFlags.DeclaredOnly))
                if (member.CanWrite)
                    s_Targets.Add(new Target { member = member });
            foreach (PropertyInfo member in typeof(ParticleSystemRenderer).GetProperties(BindingFlags.Public | BindingFlags.Instance | BindingFlags.DeclaredOnly))
                if (member.CanWrite)
                    s_Targets.Add(new Target { member = member, onRenderer = true });
            return s_Targets;
        }

        sealed class Reader
        {
            readonly byte[] m_Bytes;
            int m_At;
            public Reader(byte[] bytes) { m_Bytes = bytes; }
            public bool More { get { return m_At < m_Bytes.Length; } }
            public int Byte() { return m_At < m_Bytes.Length ? m_Bytes[m_At++] : 0; }
            public int Int()
            {
                int value = 0;
                for (int i = 0; i < 4; ++i)
                    value |= Byte() << (8 * i);
                return value;
            }
            public float Float() { return BitConverter.ToSingle(BitConverter.GetBytes(Int()), 0); }
        }

        static MinMaxCurve Curve(Reader input)
        {
            int mode = input.Byte() % 6;
            float a = input.Float(), b = input.Float();
            AnimationCurve curve = (mode & 1) != 0 ? s_Curve : null;
            MinMaxCurve value = new MinMaxCurve(a, b);
            value.mode = (ParticleSystemCurveMode)mode;
            value.curveMultiplier = a;
            value.curveMin = curve;
            value.curveMax = input.Byte() % 2 == 0 ? curve : s_Curve;
            return value;
        }

        static Color Colour(Reader input) { return new Color { r = input.Float(), g = input.Float(), b = input.Float(), a = input.Float() }; }

        static object Value(Type type, Reader input, ParticleSystem system, Transform plane)
        {
            if (type == typeof(bool)) return input.Byte() % 2 == 1;
            if (type == typeof(int)) return input.Int();
            if (type == typeof(uint)) return (uint)input.Int();
            if (type == typeof(float)) return input.Float();
            if (type.IsEnum) return Enum.ToObject(type, input.Int());
            if (type == typeof(Vector2)) return new Vector2 { x = input.Float(), y = input.Float() };
            if (type == typeof(Vector3)) return new Vector3(input.Float(), input.Float(), input.Float());
            if (type == typeof(Color)) return Colour(input);
            if (type == typeof(MinMaxCurve)) return Curve(input);
            if (type == typeof(MinMaxGradient)) {
                var gradient = new MinMaxGradient(Colour(input), Colour(input));
                gradient.mode = (ParticleSystemGradientMode)(input.Byte() % 6);
                gradient.gradientMin = input.Byte() % 2 == 0 ? s_Gradient : null;
                gradient.gradientMax = input.Byte() % 2 == 0 ? s_Gradient : null;
                return gradient;
            }
            if (type == typeof(ParticleSystem)) return input.Byte() % 2 == 0 ? system : null;
            if (type == typeof(Transform)) return input.Byte() % 2 == 0 ? plane : null;
            return null; // meshes and mesh renderers: cleared
        }

        static void Set(Target target, Reader input, ParticleSystem system, ParticleSystemRenderer renderer, Transform plane)
        {
            object value = Value(target.member.PropertyType, input, system, plane);
            if (target.module == null) {
                target.member.SetValue(target.onRenderer ? (object)renderer : system, value, null);
                return;
            }
            object boxed = target.module.GetValue(system, null);
            target.member.SetValue(boxed, value, null);
            target.member.GetValue(boxed, null);
        }

        static void Special(int which, Reader input, ParticleSystem system, Transform plane)
        {
            switch (which) {
            case 0: {
                var bursts = new ParticleSystem.Burst[input.Byte() % 9];
                for (int i = 0; i < bursts.Length; ++i)
                    bursts[i] = new ParticleSystem.Burst(input.Float(), (short)input.Int(), (short)input.Int());
                system.emission.SetBursts(input.Byte() % 2 == 0 ? bursts : null, input.Int());
                system.emission.GetBursts(new ParticleSystem.Burst[input.Byte() % 9]);
                break;
            }
            case 1: system.collision.SetPlane(input.Int(), input.Byte() % 2 == 0 ? plane : null); break;
            case 2: system.collision.GetPlane(input.Int()); break;
            case 3: {
                ParticleSystem.SubEmittersModule sub = system.subEmitters;
                sub.birth1 = input.Byte() % 2 == 0 ? system : null;
                break;
            }
            default: system.Emit(input.Byte() % 16); break;
            }
        }

        public static void Run(byte[] bytes, ParticleSystem system, ParticleSystemRenderer renderer, Transform plane)
        {
            List<Target> targets = Targets();
            var input = new Reader(bytes);
            while (input.More) {
                int op = input.Byte() | (input.Byte() << 8);
                try {
                    if (op % (targets.Count + 5) < targets.Count)
                        Set(targets[op % (targets.Count + 5)], input, system, renderer, plane);
                    else
                        Special(op % (targets.Count + 5) - targets.Count, input, system, plane);
                } catch (TargetInvocationException e) {
                    if (!(e.InnerException is ArgumentException) && !(e.InnerException is IndexOutOfRangeException))
                        throw;
                } catch (ArgumentException) {
                } catch (IndexOutOfRangeException) {
                }
            }
        }
    }
}
