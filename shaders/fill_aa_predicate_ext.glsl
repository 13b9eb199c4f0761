// Predicate anti-aliasing, fill stage: the predicate of every frame pixel.
//
// The edge lines of the init stage form staircases. For each edge line on a
// side of the pixel, follow it both ways to its ends (up to 64 pixels each
// way, or to where it is crossed on both sides) and look at the edges
// crossing it there: a crossing on this pixel's side of the line means the
// true boundary leaves the line towards this pixel at that end, half a pixel
// high; one on the far side means it leaves away from it; crossings on both
// sides mean a thin feature steps over the line, and the boundary follows
// the feature (see endHeight). That gives the staircase step's shape: one
// end only (L), both ends the same way (U: two halves meeting on the line in
// the middle) or opposite ways (Z: one straight line across the whole run).
// The pixel's position along the run then gives, exactly, the area of the
// pixel lying beyond the reconstructed boundary: the weight with which it
// takes the colour of the neighbour across that line.
//
// The predicate P holds these four weights, doubled for 8-bit precision:
// red below, green above, blue left, alpha right. Only the direction with
// the stronger weight is kept, so a pixel blends along one axis.
//
// This pass is drawn onto the window, not the frame: each fragment works
// out from its texture coordinate which frame pixels fall on it and stores
// the predicate of each of them, so every frame pixel is covered whatever
// the size of the window.

uniform sampler2D sourceH;  // M0: edge line below the pixel
uniform sampler2D sourceV;  // M1: edge line left of the pixel
layout(binding = 0, rgba8) writeonly uniform image2D predicateImage;

const int MAX_SEARCH = 64;
const ivec2 frameSize = ivec2(FRAME_WIDTH, FRAME_HEIGHT);

float edgeBelow(ivec2 q)
{
    if (q.x < 0 || q.y < 0 || q.x >= frameSize.x || q.y >= frameSize.y)
        return 0.0;
    return texelFetch(sourceH, q, 0).r;
}

float edgeLeft(ivec2 q)
{
    if (q.x < 0 || q.y < 0 || q.x >= frameSize.x || q.y >= frameSize.y)
        return 0.0;
    return texelFetch(sourceV, q, 0).r;
}

float lineFlag(ivec2 q, bool horizontal) { return horizontal ? edgeBelow(q) : edgeLeft(q); }
float crossFlag(ivec2 q, bool horizontal) { return horizontal ? edgeLeft(q) : edgeBelow(q); }

// Area of the column [x, x+1] between the segment a-b and the line: the part
// on the positive side first, then the part on the negative side.
vec2 segmentCoverage(vec2 a, vec2 b, float x)
{
    float l = max(x, a.x);
    float r = min(x + 1.0, b.x);
    if (l >= r)
        return vec2(0.0);
    float hl = mix(a.y, b.y, (l - a.x) / (b.x - a.x));
    float hr = mix(a.y, b.y, (r - a.x) / (b.x - a.x));
    if (hl * hr >= 0.0) {
        float m = 0.5 * (hl + hr) * (r - l);
        return m > 0.0 ? vec2(m, 0.0) : vec2(0.0, -m);
    }
    float xc = l + (r - l) * hl / (hl - hr);
    float a1 = 0.5 * hl * (xc - l);
    float a2 = 0.5 * hr * (r - xc);
    return vec2(max(a1, 0.0) + max(a2, 0.0), -min(a1, 0.0) - min(a2, 0.0));
}

// Height (+0.5 towards q's side, -0.5 away, 0 none) the boundary takes at an
// end of the run. The crossing there lies between `last` (the run's pixel on
// q's side at that end) and `outside` (the pixel beyond it); `boundary` is
// whichever of the two the crossing edge belongs to.
// - Crossed on one side: the boundary leaves the line on that side.
// - Crossed on both sides: a feature one pixel thick (a thin line, a stroke)
//   steps over the line there. If q's pixel is the thin one (it has an edge
//   on its far side too) and the feature goes on beyond, thin, on the other
//   side, the boundary follows it away from q; the other way round, towards
//   q. Otherwise, and always on runs of one pixel, this is a corner of
//   texture detail, no direction can be told and the end stays straight
//   (treating those like thin features blurred the texture).
float endHeight(ivec2 boundary, ivec2 last, ivec2 outside, ivec2 across, bool horizontal, bool longRun)
{
    bool positive = crossFlag(boundary, horizontal) > 0.5;
    bool negative = crossFlag(boundary - across, horizontal) > 0.5;
    if (positive != negative)
        return positive ? 0.5 : -0.5;
    if (!positive)
        return 0.0;
    bool thinHere = lineFlag(last + across, horizontal) > 0.5;
    bool thinAcross = lineFlag(last - across, horizontal) > 0.5;
    if (thinHere == thinAcross || !longRun)
        return 0.0;
    if (thinHere)
        return lineFlag(outside - across, horizontal) > 0.5 ? -0.5 : 0.0;
    return lineFlag(outside + across, horizontal) > 0.5 ? 0.5 : 0.0;
}

// The boundary between q - along and q is crossed on both sides of the line.
bool crossedOnBothSides(ivec2 q, ivec2 across, bool horizontal)
{
    return crossFlag(q, horizontal) > 0.5 && crossFlag(q - across, horizontal) > 0.5;
}

// Coverage of q's column by the staircase along the edge line at q's lower
// (horizontal) or left (vertical) side; q's side is the positive one.
vec2 lineCoverage(ivec2 q, bool horizontal)
{
    if (lineFlag(q, horizontal) < 0.5)
        return vec2(0.0);
    ivec2 along = horizontal ? ivec2(1, 0) : ivec2(0, 1);
    ivec2 across = horizontal ? ivec2(0, 1) : ivec2(1, 0);

    // A run ends where it is crossed on both sides: there the colours swap
    // sides of the line (a thin feature steps over it), and what lies beyond
    // belongs to another boundary.
    int left = 0;
    while (left < MAX_SEARCH && lineFlag(q - (left + 1) * along, horizontal) > 0.5
           && !crossedOnBothSides(q - left * along, across, horizontal))
        ++left;
    int right = 0;
    while (right < MAX_SEARCH && lineFlag(q + (right + 1) * along, horizontal) > 0.5
           && !crossedOnBothSides(q + (right + 1) * along, across, horizontal))
        ++right;

    ivec2 start = q - left * along;
    ivec2 beyond = q + (right + 1) * along;
    float h0 = left < MAX_SEARCH ? endHeight(start, start, start - along, across, horizontal, left + right > 0) : 0.0;
    float h1 = right < MAX_SEARCH ? endHeight(beyond, beyond - along, beyond, across, horizontal, left + right > 0) : 0.0;

    float d = float(left + right + 1);
    float mid = 0.5 * d;
    float x = float(left);
    if (h0 != 0.0 && h1 != 0.0 && h0 != h1)
        return segmentCoverage(vec2(0.0, h0), vec2(d, h1), x);
    vec2 coverage = vec2(0.0);
    if (h0 != 0.0)
        coverage += segmentCoverage(vec2(0.0, h0), vec2(mid, 0.0), x);
    if (h1 != 0.0)
        coverage += segmentCoverage(vec2(mid, 0.0), vec2(d, h1), x);
    return coverage;
}

vec4 predicateOf(ivec2 p)
{
    vec4 w;
    w.r = lineCoverage(p, true).x;                // towards the pixel below
    w.g = lineCoverage(p + ivec2(0, 1), true).y;  // towards the pixel above
    w.b = lineCoverage(p, false).x;               // towards the pixel on the left
    w.a = lineCoverage(p + ivec2(1, 0), false).y; // towards the pixel on the right
    if (max(w.r, w.g) >= max(w.b, w.a))
        w.ba = vec2(0.0);
    else
        w.rg = vec2(0.0);
    return min(2.0 * w, vec4(1.0));
}

void main()
{
    // The frame pixels whose centres fall inside this fragment, with a small
    // overlap so that no pixel is lost between neighbouring fragments.
    vec2 st = gl_TexCoord[0].st;
    vec2 halfSize = 0.5 * abs(vec2(dFdx(st.s), dFdy(st.t)));
    vec2 lo = (st - halfSize) * vec2(frameSize) - 0.5;
    vec2 hi = (st + halfSize) * vec2(frameSize) - 0.5;
    ivec2 first = max(ivec2(ceil(lo - 1e-3)), ivec2(0));
    ivec2 last = min(ivec2(ceil(hi + 1e-3)) - 1, frameSize - 1);
    for (int y = first.y; y <= last.y; ++y)
        for (int x = first.x; x <= last.x; ++x)
            imageStore(predicateImage, ivec2(x, y), predicateOf(ivec2(x, y)));
    gl_FragColor = vec4(0.0);
}
