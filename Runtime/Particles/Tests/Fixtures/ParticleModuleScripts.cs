using System;
using System.Reflection;
using OrbelEngine;

namespace ParticleTests
{
    // Drives the module structs, the renderer and the extra system settings; answers as text, an exception as
    // "Type:message".
    public static class ModuleCalls
    {
        static string F(float value) { return ParticleCalls.F(value); }

        // A value of the property's type from hundredths: a flag, a count, a number, a constant curve or colour.
        static object FromHundredths(Type type, int n)
        {
            if (type == typeof(bool)) return n != 0;
            if (type == typeof(int)) return n;
            if (type == typeof(float)) return n / 100.0f;
            if (type.IsEnum) return Enum.ToObject(type, n);
            if (type == typeof(MinMaxCurve)) return new MinMaxCurve(n / 100.0f);
            if (type == typeof(MinMaxGradient)) return new MinMaxGradient(new Color { r = n / 100.0f, g = 0, b = 0, a = 1 });
            if (type == typeof(Vector2)) return new Vector2 { x = n / 100.0f, y = n / 50.0f };
            if (type == typeof(Vector3)) return new Vector3(n / 100.0f, n / 50.0f, n / 25.0f);
            throw new ArgumentException("no value for " + type.Name);
        }

        static string Show(object value)
        {
            if (value == null) return "null";
            if (value is float) return F((float)value);
            if (value is MinMaxCurve) {
                var curve = (MinMaxCurve)value;
                return (int)curve.mode + " " + F(curve.constantMin) + " " + F(curve.constantMax);
            }
            if (value is MinMaxGradient) {
                var gradient = (MinMaxGradient)value;
                return (int)gradient.mode + " " + F(gradient.colorMax.r);
            }
            if (value is Vector2) return F(((Vector2)value).x) + "," + F(((Vector2)value).y);
            if (value is Vector3) {
                var v = (Vector3)value;
                return F(v.x) + "," + F(v.y) + "," + F(v.z);
            }
            if (value is Enum) return Convert.ToInt32(value).ToString();
            if (value is OrbelEngine.Object) return ((OrbelEngine.Object)value).name;
            return value.ToString();
        }

        static string Failure(Exception e)
        {
            while (e is TargetInvocationException && e.InnerException != null)
                e = e.InnerException;
            return e.GetType().Name + ":" + e.Message;
        }

        // Sets module.property from hundredths (unless hundredths is int.MinValue), then reads it back.
        public static string SetAndRead(ParticleSystem system, string module, string property, int hundredths)
        {
            try {
                object boxed = typeof(ParticleSystem).GetProperty(module).GetValue(system, null);
                PropertyInfo member = boxed.GetType().GetProperty(property);
                if (hundredths != int.MinValue)
                    member.SetValue(boxed, FromHundredths(member.PropertyType, hundredths), null);
                return Show(member.GetValue(boxed, null));
            } catch (Exception e) {
                return Failure(e);
            }
        }

        // Every internal call the particle classes declare, as "Class::name" lines (nested classes with '/').
        public static string DeclaredInternalCalls()
        {
            var text = new System.Text.StringBuilder();
            Type[] roots = { typeof(ParticleSystem), typeof(ParticleSystemRenderer), typeof(ParticleCollisionEvent),
                             typeof(ParticleSystem).Assembly.GetType("OrbelEngine.ParticleSystemExtensionsImpl") };
            var pending = new System.Collections.Generic.List<Type>(roots);
            for (int i = 0; i < pending.Count; ++i) {
                Type type = pending[i];
                pending.AddRange(type.GetNestedTypes(BindingFlags.Public | BindingFlags.NonPublic));
                const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static |
                                         BindingFlags.Instance | BindingFlags.DeclaredOnly;
                foreach (MethodInfo method in type.GetMethods(all))
                    if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                        text.Append(type.FullName.Replace('+', '/')).Append("::").Append(method.Name).Append('\n');
            }
            return text.ToString();
        }

        static string Bursts(ParticleSystem system, int size)
        {
            var bursts = new ParticleSystem.Burst[6];
            for (int i = 0; i < 6; ++i)
                bursts[i] = new ParticleSystem.Burst(i, (short)(i + 1), (short)(i + 2));
            system.emission.SetBursts(bursts, size);
            var read = new ParticleSystem.Burst[6];
            int count = system.emission.GetBursts(read);
            string text = system.emission.burstCount + ":" + count;
            for (int i = 0; i < count; ++i)
                text += " " + F(read[i].time) + "/" + read[i].minCount + "/" + read[i].maxCount;
            return text;
        }

        public static string Touch(ParticleSystem system, string member, OrbelEngine.Object argument)
        {
            try {
                var emission = system.emission;
                var collision = system.collision;
                var sub = system.subEmitters;
                switch (member) {
                case "SetBursts(6,-1)": return Bursts(system, -1);
                case "SetBursts(6,2)": return Bursts(system, 2);
                case "SetBursts(null)": emission.SetBursts(null); return emission.burstCount.ToString();
                case "rate(2,8)": emission.rate = new MinMaxCurve(2, 8); return Show(emission.rate);
                case "rate(0,0)": emission.rate = new MinMaxCurve(0, 0); return Show(emission.rate);
                case "rate(curve null)": emission.rate = new MinMaxCurve(3, null); return Show(emission.rate);
                case "rate(curve)":
                    emission.rate = new MinMaxCurve(3, new AnimationCurve(new Keyframe { time = 0, value = 2 },
                                                                          new Keyframe { time = 1, value = 4 }));
                    return Show(emission.rate);
                case "rate": return Show(emission.rate);
                case "rate=NaN": emission.rate = new MinMaxCurve(float.NaN); return Show(emission.rate);
                case "SetPlane(9)": collision.SetPlane(9, (Transform)argument); return Show(collision.GetPlane(5));
                case "SetPlane(-3)": collision.SetPlane(-3, (Transform)argument); return Show(collision.GetPlane(0));
                case "GetPlane(9)": return Show(collision.GetPlane(9));
                case "maxPlaneCount": return collision.maxPlaneCount.ToString();
                case "birth1=": sub.birth1 = (ParticleSystem)argument; return Show(sub.birth1) + " " + Show(sub.birth0);
                case "death0=": sub.death0 = (ParticleSystem)argument; return Show(sub.death0);
                case "SetBirth(2)":
                    typeof(ParticleSystem.SubEmittersModule).GetMethod("SetBirth", BindingFlags.NonPublic | BindingFlags.Static)
                        .Invoke(null, new object[] { system, 2, argument });
                    return "set";
                case "startRotation3D=":
                    system.startRotation3D = new Vector3(0.5f, 1, 1.5f);
                    return Show(system.startRotation3D);
                case "startColor=":
                    system.startColor = new Color { r = 0.5f, g = 2, b = -1, a = float.NaN };
                    return F(system.startColor.r) + "," + F(system.startColor.g) + "," + F(system.startColor.b) + "," + F(system.startColor.a);
                case "startDelay=": system.startDelay = 1.25f; return F(system.startDelay);
                case "startRotation=": system.startRotation = 0.75f; return F(system.startRotation);
                case "time=": system.time = 2.5f; return F(system.time);
                case "playOnAwake=": system.playOnAwake = false; return system.playOnAwake.ToString();
                case "simulationSpace=": system.simulationSpace = ParticleSystemSimulationSpace.World; return system.simulationSpace.ToString();
                case "scalingMode=": system.scalingMode = ParticleSystemScalingMode.Shape; return system.scalingMode.ToString();
                case "randomSeed=": system.randomSeed = 4000000000u; return system.randomSeed.ToString();
                case "startSpeed": return F(system.startSpeed);
                }
                return "unknown member " + member;
            } catch (Exception e) {
                return Failure(e);
            }
        }

        public static string Renderer(ParticleSystemRenderer renderer, string member, Mesh mesh)
        {
            try {
                switch (member) {
                case "renderMode=65540": renderer.renderMode = (ParticleSystemRenderMode)65540; return ((int)renderer.renderMode).ToString();
                case "sortMode=3": renderer.sortMode = ParticleSystemSortMode.YoungestInFront; return ((int)renderer.sortMode).ToString();
                case "sortingFudge=": renderer.sortingFudge = -2.5f; return F(renderer.sortingFudge);
                case "lengthScale=": renderer.lengthScale = 3; return F(renderer.lengthScale);
                case "alignment=": renderer.alignment = ParticleSystemRenderSpace.Local; return ((int)renderer.alignment).ToString();
                case "pivot=": renderer.pivot = new Vector3(0.25f, 0.5f, 1); return Show(renderer.pivot);
                case "pivot=NaN": renderer.pivot = new Vector3(float.NaN, 0, 0); return Show(renderer.pivot);
                case "mesh=": renderer.mesh = mesh; return Show(renderer.mesh);
                case "mesh": return Show(renderer.mesh);
                }
                return "unknown member " + member;
            } catch (Exception e) {
                return Failure(e);
            }
        }
    }
}
