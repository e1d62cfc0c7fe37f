// 2-D box: distance to a point and ray test.
#include "core/BoundingBox2d.h"

// Fills a 2-D box with its circle and answers a distance and a ray query. setCorners puts the
// circle's centre at the midpoint through setCircle, and distanceSquaredToPoint picks the side to
// measure from by that centre, so corners and centre have to change together.
bbox2d& bbox2d::setCircle(const vec2d& c, float r)
{
    center = c;
    radius = r;
    radiusSquared = r * r;
    return *this;
}

bbox2d& bbox2d::setCorners(float x1, float y1, float x2, float y2)
{
    setCircle(vec2d((x1 + x2) / 2.0f, (y1 + y2) / 2.0f), 0.0f);
    min.set(x1, y1);
    max.set(x2, y2);
    return *this;
}

float bbox2d::distanceSquaredToPoint(const vec2d& p) const
{
    bool inX = min.x < p.x && p.x < max.x;
    bool inY = min.y < p.y && p.y < max.y;
    float dy = p.y < center.y ? min.y - p.y : p.y - max.y;
    // Used only when p.x is outside the open x range: for 0 to 10, p.x = 13 gives 13 - 10 = 3,
    // while p.x = 7 gives an unused -3.
    float dx = p.x < center.x ? min.x - p.x : p.x - max.x;
    if (inX && inY)
        return 0.0f;
    if (inX)
        return dy * dy;
    if (inY)
        return dx * dx;
    return dx * dx + dy * dy;
}

bool bbox2d::intersectRay(const vec2d& direction, const vec2d& origin, float& t) const
{
    t = 0.0f;
    if (direction.y != 0.0f && (min.y > origin.y || origin.y > max.y)) {
        float side = min.y > origin.y ? min.y : max.y;
        t = (side - origin.y) / direction.y;
        float x = origin.x + t * direction.x;
        if (min.x <= x && x <= max.x)
            return true;
    }
    if (direction.x != 0.0f && (min.x > origin.x || origin.x > max.x)) {
        float side = min.x > origin.x ? min.x : max.x;
        t = (side - origin.x) / direction.x;
        float y = origin.y + t * direction.y;
        if (min.y <= y && y <= max.y)
            return true;
    }
    return t == 0.0f;
}
