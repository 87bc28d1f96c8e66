/*
 * Turns a small set of 2D points into blend weights for a query position. Build checks the points,
 * triangulates them once and derives an edge list, storing factors per triangle and per edge.
 * Weights only evaluates those factors, so it needs a Build that returned true. A query within a
 * triangle gets that triangle's barycentric weights; any other query is moved to the nearest point
 * on an edge and shared between its two ends. Points that all lie on one line give no triangles,
 * just edges chaining neighbours.
 */
#include "engine/animation/internal/blend2d.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace eng::detail {
namespace {

struct P {
  double x, y;
};
P ToP(Vec2 v) { return {v.x, v.y}; }
// Twice the signed area of a, b, c, positive when they run counter-clockwise: (0,0), (1,0), (0,1)
// gives 1.
double Orient(P a, P b, P c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// Whether d lies strictly inside the circle through the counter-clockwise a, b, c.
bool InCircle(P a, P b, P c, P d, double eps) {
  double ax = a.x - d.x, ay = a.y - d.y, bx = b.x - d.x, by = b.y - d.y, cx = c.x - d.x, cy = c.y - d.y;
  double det = (ax * ax + ay * ay) * (bx * cy - cx * by) - (bx * bx + by * by) * (ax * cy - cx * ay) +
               (cx * cx + cy * cy) * (ax * by - bx * ay);
  return det > eps;
}

bool StrictlyInside(P a, P b, P c, P q, double eps) {  // a, b, c counter-clockwise
  return Orient(a, b, q) > eps && Orient(b, c, q) > eps && Orient(c, a, q) > eps;
}

// Each segment's ends must lie strictly on opposite sides of the other. Segments that share an end
// or merely touch have an orientation near 0 and do not count, so triangles with a common side are
// not seen as overlapping.
bool ProperCross(P a, P b, P c, P d, double eps) {
  double o1 = Orient(a, b, c), o2 = Orient(a, b, d), o3 = Orient(c, d, a), o4 = Orient(c, d, b);
  return ((o1 > eps && o2 < -eps) || (o1 < -eps && o2 > eps)) && ((o3 > eps && o4 < -eps) || (o3 < -eps && o4 > eps));
}

}  // namespace

bool Blend2D::Build(std::vector<Vec2> points, std::string& error) {
  points_.clear();
  triangles_.clear();
  edges_.clear();
  if (points.empty()) {
    error = "a blend needs at least one clip";
    return false;
  }
  if (points.size() > kMaxPoints) {
    error = fmt::format("a blend has at most {} clips, not {}", kMaxPoints, points.size());
    return false;
  }
  const int n = static_cast<int>(points.size());
  double extent = 0;
  for (const Vec2& p : points) extent = std::max({extent, std::fabs(double(p.x)), std::fabs(double(p.y))});
  // The floor keeps the tolerances above zero when every point is at the origin. With an extent of
  // 10, two points must be more than 1e-5 apart.
  const double scale = std::max(extent, 1e-3);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if ((points[i] - points[j]).Length() <= 1e-6 * scale) {
        error = fmt::format("clips[{}] and clips[{}] are at the same point", i, j);
        return false;
      }
    }
  }
  points_ = std::move(points);
  if (n == 1) return true;

  // Delaunay by brute force (a blend has few points): every counter-clockwise
  // triangle with no point inside its circumcircle, skipping ones that overlap a
  // triangle already taken (cocircular points allow several triangulations).
  const double area_eps = 1e-9 * scale * scale, circle_eps = 1e-9 * scale * scale * scale * scale;
  std::vector<P> p(points_.size());
  for (int i = 0; i < n; ++i) p[i] = ToP(points_[i]);
  // Crossing sides reveal partial overlaps; the centroid tests catch one triangle lying within
  // another, where no sides cross. For the unit square numbered around its corners, 0-1-2 is taken
  // first, 0-1-3 is refused because diagonals 0-2 and 1-3 cross, and 0-2-3 completes the square.
  auto overlaps = [&](int a, int b, int c, const Triangle& t) {
    const int u[3] = {a, b, c}, v[3] = {t.a, t.b, t.c};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (ProperCross(p[u[i]], p[u[(i + 1) % 3]], p[v[j]], p[v[(j + 1) % 3]], area_eps)) return true;
    P cu{(p[a].x + p[b].x + p[c].x) / 3, (p[a].y + p[b].y + p[c].y) / 3};
    P cv{(p[t.a].x + p[t.b].x + p[t.c].x) / 3, (p[t.a].y + p[t.b].y + p[t.c].y) / 3};
    return StrictlyInside(p[t.a], p[t.b], p[t.c], cu, area_eps) || StrictlyInside(p[a], p[b], p[c], cv, area_eps);
  };
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      for (int k = j + 1; k < n; ++k) {
        int a = i, b = j, c = k;
        double o = Orient(p[a], p[b], p[c]);
        if (std::fabs(o) <= area_eps) continue;
        // InCircle and StrictlyInside rely on counter-clockwise order.
        if (o < 0) std::swap(b, c);
        bool empty = true;
        for (int m = 0; m < n && empty; ++m) {
          if (m != a && m != b && m != c && InCircle(p[a], p[b], p[c], p[m], circle_eps)) empty = false;
        }
        if (!empty) continue;
        if (std::any_of(triangles_.begin(), triangles_.end(), [&](const Triangle& t) { return overlaps(a, b, c, t); }))
          continue;
        const Vec2 A = points_[a], B = points_[b], C = points_[c];
        const float det = (B.y - C.y) * (A.x - C.x) + (C.x - B.x) * (A.y - C.y);
        // These factors give the weights of a and b as linear functions of q - C, leaving the rest
        // for c. For A (0,0), B (1,0), C (0,1) they are (-1,-1) and (1,0), so q (0.25,0.25) gets
        // 0.5, 0.25 and 0.25.
        triangles_.push_back({a, b, c, (B.y - C.y) / det, (C.x - B.x) / det, (C.y - A.y) / det, (A.x - C.x) / det});
      }
    }
  }

  auto add_edge = [&](int a, int b) {
    // Neighbouring triangles list a shared side in opposite directions; ordering the indexes lets
    // the search find it.
    if (a > b) std::swap(a, b);
    for (const Edge& e : edges_)
      if (e.a == a && e.b == b) return;
    edges_.push_back({a, b, {}, {}, 0});
  };
  if (!triangles_.empty()) {
    for (const Triangle& t : triangles_) {
      add_edge(t.a, t.b);
      add_edge(t.b, t.c);
      add_edge(t.c, t.a);
    }
  } else {
    // All on one line: the segments between neighbours along it.
    int far = 1;
    for (int i = 1; i < n; ++i)
      if ((points_[i] - points_[0]).Length() > (points_[far] - points_[0]).Length()) far = i;
    const Vec2 d = points_[far] - points_[0];
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    auto along = [&](int i) { return (points_[i].x - points_[0].x) * d.x + (points_[i].y - points_[0].y) * d.y; };
    // Point 0 need not be an end of the line, so projections can be negative: x values 0, 2, -1
    // project to 0, 4, -2 and are chained as 2, 0, 1.
    std::sort(order.begin(), order.end(), [&](int x, int y) { return along(x) < along(y); });
    for (int i = 0; i + 1 < n; ++i) add_edge(order[i], order[i + 1]);
  }
  for (Edge& e : edges_) {
    e.from = points_[e.a];
    e.ab = points_[e.b] - e.from;
    e.len2 = e.ab.x * e.ab.x + e.ab.y * e.ab.y;
  }
  return true;
}

void Blend2D::Weights(Vec2 q, float* out) const {
  const std::size_t n = points_.size();
  std::fill(out, out + n, 0.0f);
  if (n == 1) {
    out[0] = 1;
    return;
  }
  // NaN would slip through the "less than" rejections below and end up in the weights.
  if (!std::isfinite(q.x)) q.x = 0;
  if (!std::isfinite(q.y)) q.y = 0;
  // A slightly negative weight still counts as inside, so rounding on a shared side does not
  // reject a query from both triangles. Clamping and dividing by the sum then keep the weights
  // non-negative with a total of 1.
  constexpr float kInside = -1e-5f;
  for (const Triangle& t : triangles_) {
    const Vec2 c = points_[t.c];
    float la = t.ka_x * (q.x - c.x) + t.ka_y * (q.y - c.y);
    if (la < kInside) continue;
    float lb = t.kb_x * (q.x - c.x) + t.kb_y * (q.y - c.y);
    if (lb < kInside) continue;
    float lc = 1 - la - lb;
    if (lc < kInside) continue;
    la = std::max(la, 0.0f);
    lb = std::max(lb, 0.0f);
    lc = std::max(lc, 0.0f);
    const float sum = la + lb + lc;
    out[t.a] = la / sum;
    out[t.b] = lb / sum;
    out[t.c] = lc / sum;
    return;
  }
  // Outside every triangle: the nearest point of their edges.
  float best_d2 = -1, best_t = 0;
  int best_a = 0, best_b = 0;
  for (const Edge& e : edges_) {
    const Vec2 aq = q - e.from;
    // Clamping keeps the point on the segment: for (0,0) to (2,0) and q (3,1), 6 / 4 = 1.5 becomes
    // 1, giving all weight to the second end.
    const float t = Clamp01((aq.x * e.ab.x + aq.y * e.ab.y) / e.len2);
    const Vec2 off = aq - e.ab * t;
    const float d2 = off.x * off.x + off.y * off.y;
    if (best_d2 < 0 || d2 < best_d2) {
      best_d2 = d2;
      best_t = t;
      best_a = e.a;
      best_b = e.b;
    }
  }
  out[best_a] = 1 - best_t;
  out[best_b] += best_t;
}

}  // namespace eng::detail
