#pragma once
// Numbers shared by the fighting code: who drives a puppet, its animation
// states, body parts, teams and sound kinds.
#include <cstdint>
#include <string_view>

enum class CtrlType : std::int32_t { Player = 0, AI = 1 };

// The value of the animation controller's "State" parameter. The game itself
// sets Idle, Walk, Hit, Death and Attack; the rest keep their numbers.
enum class StateEnum : std::int32_t {
  Spawn = -1,
  Default = 0,
  Idle = 1,
  Walk = 2,
  Run = 3,
  CrouchIdle = 4,
  CrouchWalk = 5,
  CrouchRun = 6,
  Jump = 7,
  Fall = 8,
  Land = 9,
  WallClimb = 10,
  WallGrab = 11,
  WallJump = 12,
  WallSlider = 13,
  LedgeHold = 14,
  LedgeClimb = 15,
  Chase = 16,
  Dash = 17,
  Hit = 18,
  Death = 19,
  Attack = 20,
  Skill = 21,
};

enum class DamageableType : std::int32_t { Head = 0, Body = 1, Arm = 2, Leg = 3 };

// Compared only for equality. The name after Team6 is Team8, with value 6.
enum class PuppetTeam : std::int32_t {
  Team1 = 0,
  Team2 = 1,
  Team3 = 2,
  Team4 = 3,
  Team5 = 4,
  Team6 = 5,
  Team8 = 6,
  Team9 = 7,
  Team10 = 8,
  Team11 = 9,
  Team12 = 10,
};

enum class AudioType : std::int32_t { AttackWood = 0, AttackWall = 1, AttackPuppet = 2, AttackWeapon = 3, Death = 4 };

// "Team1"... for logs and the headless report; "Team?" outside the enumeration.
std::string_view TeamName(PuppetTeam team);
