#pragma once
// How a puppet looks: its clothes take its team's colour at its first frame.
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/components.h"

class PuppetLook : public eng::Component {
 public:
  // By PuppetTeam value; teams past the end of the list keep the meshes' own colour.
  std::vector<eng::Vec3> teamColours = {
      {0.15f, 0.4f, 0.9f},  {0.85f, 0.15f, 0.12f}, {0.15f, 0.7f, 0.25f}, {0.95f, 0.75f, 0.1f},
      {0.6f, 0.2f, 0.75f},  {0.1f, 0.7f, 0.75f},   {0.95f, 0.45f, 0.1f}, {0.9f, 0.4f, 0.6f},
      {0.45f, 0.3f, 0.2f},  {0.2f, 0.2f, 0.25f},   {0.9f, 0.9f, 0.9f}};
  std::vector<eng::Ref<eng::MeshRenderer>> tinted;  // the puppet's clothes

  void OnFirstFrame() override;

  static void DescribeFields(eng::Fields<PuppetLook>& f) {
    f.Add("teamColours", &PuppetLook::teamColours).Add("tinted", &PuppetLook::tinted);
  }
};
