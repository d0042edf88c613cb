#!/usr/bin/env python3
"""Writes the data writer description of a start-up benchmark scene: a game object whose script quits the player
on its first frame, then the given number of active root game objects, each with its transform."""
import json
import sys


def reference(path_id):
    return {"m_FileID": 0, "m_PathID": path_id}


def game_object(name, path_id, components):
    return {"pathID": path_id, "class": "GameObject",
            "fields": {"m_Name": name, "m_IsActive": True,
                       "m_Component": [{"first": class_id, "second": reference(component)}
                                       for class_id, component in components]}}


def transform(path_id, owner):
    return {"pathID": path_id, "class": "Transform", "fields": {"m_GameObject": reference(owner)}}


def level(count):
    objects = [
        game_object("Quitter", 1, [(4, 2), (114, 4)]),
        transform(2, 1),
        {"pathID": 3, "class": "MonoScript",
         "fields": {"m_Name": "QuitOnFirstFrame", "m_ClassName": "QuitOnFirstFrame", "m_Namespace": "Bench",
                    "m_AssemblyName": "BenchScripts.dll"}},
        {"pathID": 4, "class": "MonoBehaviour", "scriptType": 0,
         "fields": {"m_GameObject": reference(1), "m_Enabled": 1, "m_Script": reference(3), "m_Name": ""}},
    ]
    for index in range(count):
        owner = 5 + 2 * index
        objects.append(game_object("object%d" % index, owner, [(4, owner + 1)]))
        objects.append(transform(owner + 1, owner))
    return {"scriptTypes": [{"file": 0, "localID": 3}], "objects": objects}


def main():
    if len(sys.argv) != 3 or not sys.argv[1].isdigit():
        sys.exit("usage: make-level.py <game objects> <output.json>")
    with open(sys.argv[2], "w") as output:
        json.dump(level(int(sys.argv[1])), output, separators=(",", ":"))


if __name__ == "__main__":
    main()
