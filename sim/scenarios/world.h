// Terrain geometry for the host: what the sensors see and where the lander
// touches. Every surface is a straight segment, from the ground polyline or
// from the edges of a rock polygon.
#pragma once

#include <array>
#include <vector>

#include "scenarios/scenario.h"

namespace sim {

enum class Surface { Ground, Rock };

struct Edge {
    Vec2 a, b;
    Surface surface = Surface::Ground;
};

/// The eight sensor directions in the world frame (they do not turn with the
/// lander), sensor 0 first: the plug-in reads reading i as the distance along
/// direction i, so the diagonals use the same float value of √2/2 it does.
const std::array<Vec2, 8>& SensorDirections();

struct Contact {
    bool hit = false;
    double fraction = 0;  ///< where along the swept segment, 0..1
    Vec2 point;
    Surface surface = Surface::Ground;
    Edge edge;  ///< the terrain segment touched
};

class World {
public:
    explicit World(const Scenario& scenario);

    /// Parameter t ≥ 0 of the first terrain point on origin + t·dir, or
    /// `range` when there is none with t ≤ range.
    double CastRay(Vec2 origin, Vec2 dir, double range) const;

    /// The eight sensor readings at `position`.
    std::array<float, 8> SensorReadings(Vec2 position, double range) const;

    /// The first terrain point on the segment from p0 to p1 (inclusive at both
    /// ends), so a fast lander cannot pass through thin ground within a step.
    Contact Sweep(Vec2 p0, Vec2 p1) const;

    /// True when p lies below the ground or inside a rock.
    bool InsideTerrain(Vec2 p) const;

    const std::vector<Edge>& Edges() const { return edges_; }

private:
    Scenario scenario_;  // a copy, so a World never outlives its terrain
    std::vector<Edge> edges_;
};

/// True when p lies strictly inside the polygon (even-odd rule).
bool PointInPolygon(const Polygon& polygon, Vec2 p);

}  // namespace sim
