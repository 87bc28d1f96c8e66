#!/usr/bin/env python3
"""Writes the puppet prefab (assets/resources/Prefabs/Puppet.json) and its
animation controller and clips (assets/resources/Anim/).

Run from anywhere: python3 tools/gen_puppet.py
The output is committed; re-run after changing the poses below.

Bones, as paths below the puppet's animated model ("Model"):
  Hips                 pivot on the ground under the puppet; a lunge moves it
  Hips/Body            the torso, pivot at the waist
  Hips/Body/Head       pivot at the neck
  Hips/Body/ArmL|ArmR  pivot at the shoulder, the arm hanging down (-y) at rest
  Hips/LegL|LegR       pivot at the hip joint, the leg hanging down at rest

Angles are [pitch, yaw, roll] in degrees; pitch -90 turns a hanging limb to
point forward (+z). Attacks lunge the hips forward so that a weapon reaches
a target standing within the opponents' attack range (2 units) in front.
"""
import json
import os

RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "resources")
ROOT = os.path.join(RESOURCES, "Anim")
HEADER = "// Made by tools/gen_puppet.py; edit the tool, not this file.\n"

# Collision layers (the battle's CombatLayers component sets which meet).
LAYER_WORLD, LAYER_MOVER, LAYER_BODY, LAYER_WEAPON = 0, 1, 2, 3
ZERO = (0.0, 0.0, 0.0)


def track(bone, rotation=None, position=None):
    t = {"bone": bone}
    if rotation:
        t["rotation"] = [[round(time, 4)] + [float(a) for a in angles] for time, angles in rotation]
    if position:
        t["position"] = [[round(time, 4)] + [float(a) for a in p] for time, p in position]
    return t


def clip(length_s, loop, tracks, events=()):
    c = {"length_s": length_s, "loop": loop, "tracks": tracks}
    if events:
        c["events"] = [{"name": n, "time_s": t} for n, t in events]
    return c


def cycle(bone, length_s, amplitude, axis=0, phase=0.0, steps=8):
    """A looping swing of `amplitude` degrees about one Euler axis."""
    import math
    keys = []
    for i in range(steps + 1):
        t = length_s * i / steps
        a = amplitude * math.sin(2 * math.pi * (i / steps) + phase)
        angles = [0.0, 0.0, 0.0]
        angles[axis] = a
        keys.append((t, angles))
    return track(bone, rotation=keys)


def walk(length_s, leg_axis, leg_amp, arm_amp):
    import math
    return clip(length_s, True, [
        cycle("Hips/LegL", length_s, leg_amp, leg_axis),
        cycle("Hips/LegR", length_s, leg_amp, leg_axis, math.pi),
        cycle("Hips/Body/ArmL", length_s, arm_amp, 0, math.pi),
        cycle("Hips/Body/ArmR", length_s, arm_amp, 0),
        track("Hips", position=[(0, ZERO), (length_s / 4, (0, 0.04, 0)), (length_s / 2, ZERO),
                                (3 * length_s / 4, (0, 0.04, 0)), (length_s, ZERO)]),
    ])


def attack(limb, strike, wind_up, lunge_z, length_s=0.6, body=None):
    """Wind up, strike through the target with a forward lunge, recover; AttackFinish at the end."""
    t_wind, t_hit, t_hold = 0.12, 0.26, 0.36
    tracks = [
        track(limb, rotation=[(0, ZERO), (t_wind, wind_up), (t_hit, strike), (t_hold, strike), (length_s, ZERO)]),
        track("Hips", position=[(0, ZERO), (t_wind, (0, 0, -0.1)), (t_hit, (0, 0, lunge_z)),
                                (t_hold, (0, 0, lunge_z)), (length_s, ZERO)]),
    ]
    if body:
        tracks.append(track("Hips/Body", rotation=[(0, ZERO), (t_hit, body), (t_hold, body), (length_s, ZERO)]))
    return clip(length_s, False, tracks, [("AttackFinish", length_s - RELEASE_LEAD_S)])


# The lock-releasing events (AttackFinish, HitFinish) come this long before a
# clip's end: the controller's next physics step then writes the new "State"
# before the clip ends, so a plays-to-end clip is not started over because the
# parameter still said Attack or Hit at its last moment.
RELEASE_LEAD_S = 0.05

SKIN = [0.93, 0.76, 0.6]
NEUTRAL = [0.7, 0.7, 0.7]   # replaced by the team colour (PuppetLook)
BOOT = [0.22, 0.2, 0.2]
WOOD = [0.5, 0.33, 0.16]
TINTED = []                 # ids of the meshes PuppetLook tints


def mesh(collider, colour, mesh_id=None, tinted=False, look=None):
    """A "Mesh" child drawing the collider's shape, at its centre. `look` replaces the drawn
    shape and adds fields (the collider stays as it is: looks never change a blow)."""
    f = collider["fields"]
    if look:
        shape, size = look["shape"], look["size"]
    elif collider["type"] == "CapsuleCollider":
        shape, size = "Capsule", [2 * f["radius"], f["height"], 2 * f["radius"]]
    elif collider["type"] == "SphereCollider":
        shape, size = "Sphere", [2 * f["radius"]] * 3
    else:
        shape, size = "Box", f["size"]
    fields = {"shape": shape, "size": size, "colour": colour}
    if look and "surface" in look:
        fields["surface"] = look["surface"]
    m = {"name": "Mesh", "position": list(f.get("center", [0, 0, 0])), "components": [
        {"type": "MeshRenderer", "fields": fields}]}
    if mesh_id:
        m["id"] = mesh_id
        if tinted:
            TINTED.append(mesh_id)
    return m


def body_part(name, position, part_type, collider, children=(), colour=NEUTRAL, tinted=True, look=None):
    """A bone that is also a body part: a trigger collider, its DamageablePart, its contact sound.
    Its "Mesh" comes first among its children (the part flashes it when struck)."""
    collider = dict(collider)
    # A puppet's own weapons never meet its own parts (it cannot hurt itself; skipping them saves work).
    collider["fields"] = dict(collider["fields"], is_trigger=True, layer=LAYER_BODY, ignore_own_hierarchy=True)
    return {"name": name, "position": position, "components": [
        collider,
        {"type": "DamageablePart", "fields": {"DamagePartType": part_type}},
        {"type": "AudioReceive", "fields": {"playAudio": "AttackPuppet"}},
    ], "children": [mesh(collider, colour, "mesh_" + name, tinted, look)] + list(children)}


def weapon(name, position, collider, colour):
    """A striking collider: swept so a fast swing cannot pass through a thin part."""
    collider = dict(collider)
    collider["fields"] = dict(collider["fields"], is_trigger=True, sweep=True, layer=LAYER_WEAPON,
                              ignore_own_hierarchy=True)
    return {"name": name, "tag": "AttackWeapon", "position": position, "components": [
        collider,
        {"type": "Weapon"},
        {"type": "AudioReceive", "fields": {"playAudio": "AttackWeapon"}},
    ], "children": [mesh(collider, colour)]}


def capsule(radius, height, center):
    return {"type": "CapsuleCollider", "fields": {"radius": radius, "height": height, "center": center}}


def sphere(radius, center=(0, 0, 0)):
    return {"type": "SphereCollider", "fields": {"radius": radius, "center": list(center)}}


def box(size, center):
    return {"type": "BoxCollider", "fields": {"size": size, "center": center}}


def puppet_prefab():
    """Root (controller, health, mover) > Model (animator) > Hips > Body > Head, arms; Hips > legs."""
    arm = lambda side, x, extra: body_part(
        "Arm" + side, [x, 0.58, 0], "Arm", capsule(0.07, 0.62, [0, -0.31, 0]),
        [weapon("Fist" + side, [0, -0.66, 0], sphere(0.1), SKIN)] + extra)
    leg = lambda side, x: body_part(
        "Leg" + side, [x, 0.95, 0], "Leg", capsule(0.09, 0.92, [0, -0.46, 0]),
        [weapon("Foot" + side, [0, -0.9, 0.06], sphere(0.11), BOOT)])
    club = weapon("Club", [0, -0.66, 0], box([0.08, 0.7, 0.08], [0, -0.35, 0]), WOOD)
    # Looks: a rounded torso over the box the blows meet; a face on the head.
    torso = {"shape": "Sphere", "size": [0.54, 0.7, 0.34]}
    face = {"shape": "Sphere", "size": [0.36, 0.36, 0.36], "surface": "Face"}
    body = body_part("Body", [0, 0.95, 0], "Body", box([0.5, 0.62, 0.3], [0, 0.31, 0]), [
        body_part("Head", [0, 0.65, 0], "Head", sphere(0.17, (0, 0.17, 0)), colour=SKIN, tinted=False, look=face),
        arm("L", -0.33, []),
        arm("R", 0.33, [club]),
    ], look=torso)
    model_children = [{"name": "Hips", "children": [body, leg("L", -0.13), leg("R", 0.13)]}]
    return {"objects": [{
        "name": "Puppet", "id": "root",
        "components": [
            {"type": "PuppetCtrl", "fields": {
                "CC": {"ref": "root", "component": "CharacterMover"},
                "AC": {"ref": "model", "component": "Animator"}}},
            {"type": "PuppetHealth"},
            {"type": "CharacterMover", "fields": {"radius": 0.3, "height": 1.8, "center": [0, 0.9, 0],
                                                   "layer": LAYER_MOVER}},
            {"type": "PuppetLook", "fields": {"tinted": [
                {"ref": i, "component": "MeshRenderer"} for i in TINTED]}},
        ],
        "children": [{
            "name": "Model", "id": "model",
            "components": [
                {"type": "Animator", "fields": {"controller": "Anim/Puppet"}},
                {"type": "AnimatorTrigger", "fields": {"puppetCtrl": {"ref": "root", "component": "PuppetCtrl"}}},
                # Opponents switch it on (and aim it) in the battle scene.
                {"type": "PuppetAiMono", "enabled": False, "fields": {
                    "PuppetCtrl": {"ref": "root", "component": "PuppetCtrl"}}},
            ],
            "children": model_children,
        }],
    }]}


def main():
    clips = {
        "Idle": clip(2.0, True, [
            track("Hips/Body", rotation=[(0, ZERO), (1.0, (3, 0, 0)), (2.0, ZERO)]),
            track("Hips/Body/ArmL", rotation=[(0, (0, 0, -4)), (1.0, (0, 0, -7)), (2.0, (0, 0, -4))]),
            track("Hips/Body/ArmR", rotation=[(0, (0, 0, 4)), (1.0, (0, 0, 7)), (2.0, (0, 0, 4))]),
        ]),
        "WalkF": walk(0.8, 0, 30, 20),
        "WalkB": walk(0.8, 0, -25, -15),
        "WalkR": walk(0.8, 2, 15, 10),
        "WalkL": walk(0.8, 2, -15, -10),
        # AttackInt 0..4
        "PunchR": attack("Hips/Body/ArmR", (-92, 0, 0), (-20, 0, 25), 1.25, body=(8, -15, 0)),
        "PunchL": attack("Hips/Body/ArmL", (-92, 0, 0), (-20, 0, -25), 1.25, body=(8, 15, 0)),
        "Club": attack("Hips/Body/ArmR", (-70, 0, 0), (-170, 0, 0), 1.0, length_s=0.7, body=(15, 0, 0)),
        "KickR": attack("Hips/LegR", (-88, 0, 0), (20, 0, 0), 1.05, body=(-12, 0, 0)),
        "KickL": attack("Hips/LegL", (-88, 0, 0), (20, 0, 0), 1.05, body=(-12, 0, 0)),
        "Hit": clip(0.45, False, [
            track("Hips/Body", rotation=[(0, ZERO), (0.1, (-18, 0, 0)), (0.45, ZERO)]),
            track("Hips/Body/Head", rotation=[(0, ZERO), (0.1, (-20, 0, 0)), (0.45, ZERO)]),
            track("Hips", position=[(0, ZERO), (0.1, (0, 0, -0.15)), (0.45, ZERO)]),
        ], [("HitFinish", 0.45 - RELEASE_LEAD_S)]),
        # Falls backwards and lies on the floor, holding the last pose.
        "Death": clip(1.0, False, [
            track("Hips", rotation=[(0, ZERO), (0.7, (-88, 0, 0)), (1.0, (-90, 0, 0))],
                  position=[(0, ZERO), (0.7, (0, 0.12, -0.2)), (1.0, (0, 0.18, -0.2))]),
            track("Hips/Body/ArmL", rotation=[(0, ZERO), (0.8, (-160, 0, -30)), (1.0, (-170, 0, -35))]),
            track("Hips/Body/ArmR", rotation=[(0, ZERO), (0.8, (-160, 0, 30)), (1.0, (-170, 0, 35))]),
            track("Hips/Body/Head", rotation=[(0, ZERO), (1.0, (10, 20, 0))]),
        ]),
    }
    p = "Anim/Puppet/"
    controller = {
        "parameters": [
            {"name": "State", "type": "int", "default": 1},
            {"name": "AttackInt", "type": "int"},
            {"name": "XInput", "type": "float"},
            {"name": "YInput", "type": "float"},
        ],
        "state_parameter": "State",
        "cross_fade_s": 0.1,
        "states": [
            {"name": "Default", "value": 0, "clip": p + "Idle"},
            {"name": "Idle", "value": 1, "clip": p + "Idle"},
            {"name": "Walk", "value": 2, "blend": {"x": "XInput", "y": "YInput", "clips": [
                {"clip": p + "Idle", "at": [0, 0]}, {"clip": p + "WalkF", "at": [0, 1]},
                {"clip": p + "WalkB", "at": [0, -1]}, {"clip": p + "WalkR", "at": [1, 0]},
                {"clip": p + "WalkL", "at": [-1, 0]}]}},
            {"name": "Hit", "value": 18, "clip": p + "Hit", "plays_to_end": True, "interrupts": True,
             "cross_fade_s": 0.05},
            {"name": "Death", "value": 19, "clip": p + "Death", "interrupts": True, "cross_fade_s": 0.05},
            {"name": "Attack", "value": 20, "plays_to_end": True, "cross_fade_s": 0.05,
             "choose": {"by": "AttackInt", "clips": [p + n for n in ("PunchR", "PunchL", "Club", "KickR", "KickL")]}},
        ],
    }
    os.makedirs(os.path.join(ROOT, "Puppet"), exist_ok=True)
    os.makedirs(os.path.join(RESOURCES, "Prefabs"), exist_ok=True)
    header = HEADER
    with open(os.path.join(RESOURCES, "Prefabs", "Puppet.json"), "w", encoding="utf-8") as f:
        f.write(header + json.dumps(puppet_prefab(), indent=1, ensure_ascii=False) + "\n")
    with open(os.path.join(ROOT, "Puppet.json"), "w", encoding="utf-8") as f:
        f.write(header + json.dumps(controller, indent=1) + "\n")
    for name, c in clips.items():
        with open(os.path.join(ROOT, "Puppet", name + ".json"), "w", encoding="utf-8") as f:
            f.write(header + json.dumps(c, indent=1) + "\n")


if __name__ == "__main__":
    main()
