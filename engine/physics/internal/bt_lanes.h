#pragma once
// Bullet's vectors in four-float lanes (engine/core/lanes.h): the broadphase
// walk's box compares, the mover's memo compares, the bodies' boxes and the
// trigger groups' boxes take x, y and z at once. Engine-internal.
#include <btBulletCollisionCommon.h>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <cstring>

#include "engine/core/lanes.h"

namespace eng::detail {

// A btVector3's four floats in lanes (the fourth is never looked at).
inline Lanes BtLanes(const btVector3& v) {
  Lanes l;
  std::memcpy(&l, v.m_floats, sizeof l);
  return l;
}

// Whether lanes 0..2 of a compare's mask are all true.
inline bool AllXyz(LaneMask ok) {
#if defined(__SSE__)
  return (_mm_movemask_ps(reinterpret_cast<__m128>(ok)) & 7) == 7;
#else
  return (ok[0] & ok[1] & ok[2]) != 0;
#endif
}

}  // namespace eng::detail
