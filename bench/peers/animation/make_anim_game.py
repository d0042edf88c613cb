#!/usr/bin/env python3
"""Animation side by side, Orbel side: writes a game folder (a copy of the player + <Name>_Data made by the data
writer) whose level0 holds N animated objects and PerfAnim.AnimClock (animation/AnimScripts.cs).

Each animated object "a<i>" is a root game object (placed on a grid, 2 m apart) with an Animator (always animate,
normal update) that plays the controller "Loop" (one layer, one looping state "Loop" with the clip "Bob") through
one shared generic avatar built from the first object's hierarchy ("" and "Child"), and one child "Child" whose
local position and rotation the clip animates. The clip and the controller are in sharedassets0.assets (as the
sample keeps its gate's), the avatar in level0. The clip "Bob" lasts 1 s and loops, 5 keys per curve (0, 0.25, 0.5,
0.75, 1 s) with linear slopes: position (0, y, 0), y = 0, 0.5, 1, 0.5, 0; rotation a turn about y in 90-degree
steps (quaternions x y z w). godot/anim.gd builds the same keys.

  make_anim_game.py N OUT [--frames F] [--warmup W] [--legacy]

--legacy gives each object a legacy Animation (class 111, culling 0) playing a legacy copy of "Bob" (same keys,
loop) instead of the Animator; the clock, the objects and the checks stay.

Needs AnimScripts.dll beside this file:
  mcs -nologo -target:library -unsafe -out:animation/AnimScripts.dll -r:${ORBEL_BUILD}/Managed/OrbelEngine.dll \
      -r:System.dll animation/AnimScripts.cs
Run: cd OUT && ./<Name> -batchmode -nolog   (prints "RESULT frames=... median_ticks=... ticks_per_s=...")
"""
import json, math, os, shutil, subprocess, sys

BUILD = os.environ.get("ORBEL_BUILD", "")
HERE = os.path.dirname(os.path.abspath(__file__))
WRITER = os.path.join(BUILD, "Tools/DataWriter/datawriter")
PLAYER = os.path.join(BUILD, "Runtime/Player/orbel-player")
ENGINE_DLL = os.path.join(BUILD, "Managed/OrbelEngine.dll")
SCRIPTS_DLL = os.path.join(HERE, "AnimScripts.dll")

KEY_TIMES = [0.0, 0.25, 0.5, 0.75, 1.0]
POS_Y = [0.0, 0.5, 1.0, 0.5, 0.0]


def rot_key(k):
    a = math.radians(90.0 * k) / 2.0
    return [0.0, math.sin(a), 0.0, math.cos(a)]


def linear_keys(values):
    """Keys whose Hermite slopes make each segment a straight line (as Godot's linear interpolation)."""
    n = len(values)
    dim = len(values[0])
    seg = [[(values[k + 1][d] - values[k][d]) / (KEY_TIMES[k + 1] - KEY_TIMES[k]) for d in range(dim)]
           for k in range(n - 1)]
    keys = []
    for k in range(n):
        keys.append({"time": KEY_TIMES[k], "value": [round(v, 7) for v in values[k]],
                     "inSlope": [round(v, 7) for v in (seg[k - 1] if k > 0 else seg[0])],
                     "outSlope": [round(v, 7) for v in (seg[k] if k < n - 1 else seg[-1])]})
    return keys


def ref(pid, file_id=0):
    return {"m_FileID": file_id, "m_PathID": pid}


def bob_curves():
    return {"loop": True, "sampleRate": 60, "curves": [
        {"path": "Child", "property": "position", "keys": linear_keys([[0.0, y, 0.0] for y in POS_Y])},
        {"path": "Child", "property": "rotation", "keys": linear_keys([rot_key(k) for k in range(5)])}]}


LEGACY_CLIP = 4


def shared_assets():
    clip = {"pathID": 2, "class": "AnimationClip", "fields": {"m_Name": "Bob"}, "animation": bob_curves()}
    legacy = {"pathID": LEGACY_CLIP, "class": "AnimationClip",
              "fields": {"m_Name": "Bob", "m_Legacy": True, "m_WrapMode": 2}, "animation": bob_curves()}
    controller = {"pathID": 3, "class": "AnimatorController", "fields": {"m_Name": "Loop"},
                  "controller": {"layers": [{"name": "Base Layer",
                                             "states": [{"name": "Loop", "clip": ref(2), "loop": True}],
                                             "defaultState": "Loop"}]}}
    return {"objects": [{"pathID": 1, "class": "PreloadData",
                         "fields": {"m_Assets": [ref(2), ref(3), ref(LEGACY_CLIP)]}},
                        clip, controller, legacy]}


def level(n, warmup, frames, legacy=False):
    objs = [{"pathID": 1, "class": "MonoScript", "fields": {"m_Name": "AnimClock", "m_ClassName": "AnimClock",
                                                            "m_Namespace": "PerfAnim",
                                                            "m_AssemblyName": "AnimScripts.dll"}}]
    avatar_id = 5
    pid = 100
    side = max(1, int(math.ceil(math.sqrt(n))))
    for i in range(n):
        go, tr, an, cgo, ctr = pid, pid + 1, pid + 2, pid + 3, pid + 4
        pid += 5
        x, z = (i % side) * 2.0, (i // side) * 2.0
        animator = {"pathID": an, "class": "Animator", "fields": {"m_GameObject": ref(go), "m_Enabled": 1,
                                                                  "m_Controller": ref(3, 1)},
                    "animator": {"avatar": ref(avatar_id), "cullingMode": 0, "updateMode": 0}}
        if legacy:
            animator = {"pathID": an, "class": "Animation",
                        "fields": {"m_GameObject": ref(go), "m_Enabled": 1, "m_Animation": ref(LEGACY_CLIP, 1),
                                   "m_Animations": [ref(LEGACY_CLIP, 1)], "m_WrapMode": 0,
                                   "m_PlayAutomatically": True, "m_AnimatePhysics": False, "m_CullingType": 0}}
        objs += [
            {"pathID": go, "class": "GameObject", "fields": {"m_Name": "a%d" % i, "m_IsActive": True,
                                                             "m_Component": [{"first": 4, "second": ref(tr)},
                                                                             {"first": 111 if legacy else 95,
                                                                              "second": ref(an)}]}},
            {"pathID": tr, "class": "Transform", "fields": {"m_GameObject": ref(go),
                                                            "m_LocalPosition": {"x": x, "y": 0, "z": z},
                                                            "m_Children": [ref(ctr)]}},
            animator,
            {"pathID": cgo, "class": "GameObject", "fields": {"m_Name": "Child", "m_IsActive": True,
                                                              "m_Component": [{"first": 4, "second": ref(ctr)}]}},
            {"pathID": ctr, "class": "Transform", "fields": {"m_GameObject": ref(cgo), "m_Father": ref(tr)}},
        ]
        if i == 0 and not legacy:
            objs.append({"pathID": avatar_id, "class": "Avatar", "fields": {"m_Name": "AnimAvatar"},
                         "avatar": {"root": ref(tr)}})
    objs += [
        {"pathID": 10, "class": "GameObject", "fields": {"m_Name": "AnimClock", "m_IsActive": True,
                                                         "m_Component": [{"first": 4, "second": ref(11)},
                                                                         {"first": 114, "second": ref(12)}]}},
        {"pathID": 11, "class": "Transform", "fields": {"m_GameObject": ref(10)}},
        {"pathID": 12, "class": "MonoBehaviour", "scriptType": 0,
         "fields": {"m_GameObject": ref(10), "m_Enabled": 1, "m_Script": ref(1), "m_Name": "", "rate": 60,
                    "warmup": warmup, "frames": frames}},
    ]
    return {"externals": [{"path": "sharedassets0.assets"}], "scriptTypes": [{"file": 0, "localID": 1}],
            "objects": objs}


def main():
    args = sys.argv[1:]
    n, out = int(args[0]), os.path.abspath(args[1])
    opts = args[2:]

    def opt(name, default):
        return int(opts[opts.index(name) + 1]) if name in opts else default
    name = os.path.basename(out)
    data = os.path.join(out, name + "_Data")
    desc = os.path.join(out, "desc")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(os.path.join(data, "Managed"))
    os.makedirs(desc)
    shutil.copy(ENGINE_DLL, os.path.join(data, "Managed/OrbelEngine.dll"))
    shutil.copy(SCRIPTS_DLL, os.path.join(data, "Managed/AnimScripts.dll"))
    shutil.copy(PLAYER, os.path.join(out, name))
    files = {
        "globalgamemanagers": {"objects": [
            {"pathID": 1, "class": "PlayerSettings", "fields": {"companyName": "Perf", "productName": name,
                                                                "runInBackground": True}},
            {"pathID": 2, "class": "InputManager"},
            {"pathID": 3, "class": "TagManager"},
            {"pathID": 6, "class": "MonoManager",
             "fields": {"m_AssemblyNames": ["OrbelEngine.dll", "", "AnimScripts.dll"]}},
            {"pathID": 7, "class": "GraphicsSettings"},
            {"pathID": 8, "class": "TimeManager"},
            {"pathID": 9, "class": "DelayedCallManager"},
            {"pathID": 11, "class": "BuildSettings",
             "fields": {"scenes": ["Assets/Scenes/Anim.scene"], "m_Version": "5.0.0a1"}},
            {"pathID": 12, "class": "QualitySettings", "fields": {"m_CurrentQuality": 0}},
            {"pathID": 20, "class": "RuntimeInitializeOnLoadManager"}]},
        "globalgamemanagers.assets": {"objects": [{"pathID": 1, "class": "PreloadData"}]},
        # Written before level0, which refers to it.
        "sharedassets0.assets": shared_assets(),
        "level0": level(n, opt("--warmup", 60), opt("--frames", 330), "--legacy" in opts),
    }
    for fname, d in files.items():
        path = os.path.join(desc, fname + ".json")
        with open(path, "w") as f:
            json.dump(d, f, separators=(",", ":"))
        subprocess.run([WRITER, "--data", data, path, os.path.join(data, fname)], check=True, stdout=subprocess.DEVNULL)
    print("%s: %d animated objects, level0 %d bytes" % (out, n, os.path.getsize(os.path.join(data, "level0"))))


if __name__ == "__main__":
    main()
