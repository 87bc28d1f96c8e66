/*
 * Maps a team to its name. The switch has no default, so a compiler that checks enum switches can
 * report a team without a case; a value such as 11 reaches the last return.
 */
#include "game/combat/CombatTypes.h"

std::string_view TeamName(PuppetTeam team) {
  switch (team) {
    case PuppetTeam::Team1: return "Team1";
    case PuppetTeam::Team2: return "Team2";
    case PuppetTeam::Team3: return "Team3";
    case PuppetTeam::Team4: return "Team4";
    case PuppetTeam::Team5: return "Team5";
    case PuppetTeam::Team6: return "Team6";
    case PuppetTeam::Team8: return "Team8";
    case PuppetTeam::Team9: return "Team9";
    case PuppetTeam::Team10: return "Team10";
    case PuppetTeam::Team11: return "Team11";
    case PuppetTeam::Team12: return "Team12";
  }
  return "Team?";
}
