// SMAA 1x, second pass: blending weights.
//
// For a pixel with an edge at its top (green) or left (red), find how far the
// edge line runs both ways and what crosses it at its two ends; that shape
// (L, Z or U, with the distances) indexes the precomputed area table, which
// gives the share of this pixel and of its neighbour across the edge lying
// beyond the reconstructed boundary. Diagonal lines are tried first and take
// precedence; orthogonal searches walk two pixels per bilinear fetch of the
// edge texture, and the search table resolves the last fetched 2 x 2 block.
// Sharp corners are kept by reducing the weights where the edge turns.
//
// Texel-row order as in the edge pass: "top" and "up" are the lower row index.
// The tables are addressed with the first file row at t = 0.

uniform sampler2D edgesTex;
uniform sampler2D areaTex;
uniform sampler2D searchTex;

const int MAX_SEARCH_STEPS = 16;
const int MAX_SEARCH_STEPS_DIAG = 8;
const float CORNER_ROUNDING = 0.25;

const float AREA_MAX_DISTANCE = 16.0;
const float AREA_MAX_DISTANCE_DIAG = 20.0;
const vec2 AREA_PIXEL_SIZE = vec2(1.0 / 160.0, 1.0 / 560.0);
const float AREA_SUBTEX_SIZE = 1.0 / 7.0;

const vec2 texel = vec2(1.0 / float(FRAME_WIDTH), 1.0 / float(FRAME_HEIGHT));
const vec4 rt = vec4(texel, float(FRAME_WIDTH), float(FRAME_HEIGHT));

vec4 edgesAt(vec2 p) { return textureLod(edgesTex, p, 0.0); }

// ---- Diagonal search ----

// A bilinear fetch a quarter pixel to the right mixes in the right
// neighbour's red flag; this decodes both flags back to 0 or 1.
vec2 decodeDiagBilinear(vec2 e)
{
    e.r = e.r * abs(5.0 * e.r - 5.0 * 0.75);
    return round(e);
}

vec4 decodeDiagBilinear(vec4 e)
{
    e.rb = e.rb * abs(5.0 * e.rb - 5.0 * 0.75);
    return round(e);
}

// Follows a diagonal of alternating left/top edges; returns (steps, last
// value), the last value near 1 when the search ran out of steps.
vec2 searchDiag1(vec2 p, vec2 dir, out vec2 e)
{
    vec4 coord = vec4(p, -1.0, 1.0);
    vec3 t = vec3(rt.xy, 1.0);
    e = vec2(0.0);
    while (coord.z < float(MAX_SEARCH_STEPS_DIAG - 1) && coord.w > 0.9) {
        coord.xyz = t * vec3(dir, 1.0) + coord.xyz;
        e = edgesAt(coord.xy).rg;
        coord.w = dot(e, vec2(0.5));
    }
    return coord.zw;
}

vec2 searchDiag2(vec2 p, vec2 dir, out vec2 e)
{
    vec4 coord = vec4(p, -1.0, 1.0);
    coord.x += 0.25 * rt.x;
    vec3 t = vec3(rt.xy, 1.0);
    e = vec2(0.0);
    while (coord.z < float(MAX_SEARCH_STEPS_DIAG - 1) && coord.w > 0.9) {
        coord.xyz = t * vec3(dir, 1.0) + coord.xyz;
        e = decodeDiagBilinear(edgesAt(coord.xy).rg);
        coord.w = dot(e, vec2(0.5));
    }
    return coord.zw;
}

vec2 areaDiag(vec2 dist, vec2 e)
{
    vec2 tc = vec2(AREA_MAX_DISTANCE_DIAG) * e + dist;
    tc = AREA_PIXEL_SIZE * tc + 0.5 * AREA_PIXEL_SIZE;
    tc.x += 0.5;
    return textureLod(areaTex, tc, 0.0).rg;
}

vec2 calculateDiagWeights(vec2 p, vec2 e)
{
    vec2 weights = vec2(0.0);
    vec4 d;
    vec2 end;

    // Diagonal going up to the right (left edge below, top edge above).
    if (e.r > 0.0) {
        d.xz = searchDiag1(p, vec2(-1.0, 1.0), end);
        d.x += float(end.y > 0.9);
    } else {
        d.xz = vec2(0.0);
    }
    d.yw = searchDiag1(p, vec2(1.0, -1.0), end);
    if (d.x + d.y > 2.0) {
        vec4 coords = vec4(-d.x + 0.25, d.x, d.y, -d.y - 0.25) * rt.xyxy + p.xyxy;
        vec4 c;
        c.xy = textureLodOffset(edgesTex, coords.xy, 0.0, ivec2(-1, 0)).rg;
        c.zw = textureLodOffset(edgesTex, coords.zw, 0.0, ivec2(1, 0)).rg;
        c.yxwz = decodeDiagBilinear(c.xyzw);
        vec2 cc = vec2(2.0) * c.xz + c.yw;
        // No crossing edge is known at an end the search did not reach.
        if (d.z > 0.9) cc.x = 0.0;
        if (d.w > 0.9) cc.y = 0.0;
        weights += areaDiag(d.xy, cc);
    }

    // Diagonal going down to the right.
    d.xz = searchDiag2(p, vec2(-1.0, -1.0), end);
    if (textureLodOffset(edgesTex, p, 0.0, ivec2(1, 0)).r > 0.0) {
        d.yw = searchDiag2(p, vec2(1.0, 1.0), end);
        d.y += float(end.y > 0.9);
    } else {
        d.yw = vec2(0.0);
    }
    if (d.x + d.y > 2.0) {
        vec4 coords = vec4(-d.x, -d.x, d.y, d.y) * rt.xyxy + p.xyxy;
        vec4 c;
        c.x = textureLodOffset(edgesTex, coords.xy, 0.0, ivec2(-1, 0)).g;
        c.y = textureLodOffset(edgesTex, coords.xy, 0.0, ivec2(0, -1)).r;
        c.zw = textureLodOffset(edgesTex, coords.zw, 0.0, ivec2(1, 0)).gr;
        vec2 cc = vec2(2.0) * c.xz + c.yw;
        if (d.z > 0.9) cc.x = 0.0;
        if (d.w > 0.9) cc.y = 0.0;
        weights += areaDiag(d.xy, cc).gr;
    }
    return weights;
}

// ---- Orthogonal search ----

// Pixels (0, 1 or 2) the line still runs into the last fetched 2 x 2 block;
// h is 0 for left/up searches and 0.5 for right/down ones.
float searchLength(vec2 e, float h)
{
    vec2 tc = vec2((66.0 * h + 0.5 + 32.0 * e.r) / 66.0, (0.5 + 32.0 * e.g) / 33.0);
    return textureLod(searchTex, tc, 0.0).r * (255.0 / 127.0);
}

float searchXLeft(vec2 p, float end)
{
    vec2 e = vec2(0.0, 1.0);
    while (p.x > end && e.g > 0.8281 && e.r == 0.0) {
        e = edgesAt(p).rg;
        p.x -= 2.0 * rt.x;
    }
    float offset = 3.25 - searchLength(e, 0.0);
    return rt.x * offset + p.x;
}

float searchXRight(vec2 p, float end)
{
    vec2 e = vec2(0.0, 1.0);
    while (p.x < end && e.g > 0.8281 && e.r == 0.0) {
        e = edgesAt(p).rg;
        p.x += 2.0 * rt.x;
    }
    float offset = 3.25 - searchLength(e, 0.5);
    return -rt.x * offset + p.x;
}

float searchYUp(vec2 p, float end)
{
    vec2 e = vec2(1.0, 0.0);
    while (p.y > end && e.r > 0.8281 && e.g == 0.0) {
        e = edgesAt(p).rg;
        p.y -= 2.0 * rt.y;
    }
    float offset = 3.25 - searchLength(e.gr, 0.0);
    return rt.y * offset + p.y;
}

float searchYDown(vec2 p, float end)
{
    vec2 e = vec2(1.0, 0.0);
    while (p.y < end && e.r > 0.8281 && e.g == 0.0) {
        e = edgesAt(p).rg;
        p.y += 2.0 * rt.y;
    }
    float offset = 3.25 - searchLength(e.gr, 0.5);
    return -rt.y * offset + p.y;
}

vec2 area(vec2 dist, float e1, float e2)
{
    vec2 tc = vec2(AREA_MAX_DISTANCE) * round(4.0 * vec2(e1, e2)) + dist;
    tc = AREA_PIXEL_SIZE * tc + 0.5 * AREA_PIXEL_SIZE;
    return textureLod(areaTex, tc, 0.0).rg;
}

// ---- Corners ----

void detectHorizontalCornerPattern(inout vec2 weights, vec4 tc, vec2 d)
{
    vec2 leftRight = step(d.xy, d.yx);
    vec2 rounding = (1.0 - CORNER_ROUNDING) * leftRight;
    rounding /= leftRight.x + leftRight.y;
    vec2 factor = vec2(1.0);
    factor.x -= rounding.x * textureLodOffset(edgesTex, tc.xy, 0.0, ivec2(0, 1)).r;
    factor.x -= rounding.y * textureLodOffset(edgesTex, tc.zw, 0.0, ivec2(1, 1)).r;
    factor.y -= rounding.x * textureLodOffset(edgesTex, tc.xy, 0.0, ivec2(0, -2)).r;
    factor.y -= rounding.y * textureLodOffset(edgesTex, tc.zw, 0.0, ivec2(1, -2)).r;
    weights *= clamp(factor, 0.0, 1.0);
}

void detectVerticalCornerPattern(inout vec2 weights, vec4 tc, vec2 d)
{
    vec2 leftRight = step(d.xy, d.yx);
    vec2 rounding = (1.0 - CORNER_ROUNDING) * leftRight;
    rounding /= leftRight.x + leftRight.y;
    vec2 factor = vec2(1.0);
    factor.x -= rounding.x * textureLodOffset(edgesTex, tc.xy, 0.0, ivec2(1, 0)).g;
    factor.x -= rounding.y * textureLodOffset(edgesTex, tc.zw, 0.0, ivec2(1, 1)).g;
    factor.y -= rounding.x * textureLodOffset(edgesTex, tc.xy, 0.0, ivec2(-2, 0)).g;
    factor.y -= rounding.y * textureLodOffset(edgesTex, tc.zw, 0.0, ivec2(-2, 1)).g;
    weights *= clamp(factor, 0.0, 1.0);
}

void main()
{
    vec2 p = gl_TexCoord[0].st;
    vec2 pixcoord = p * rt.zw;
    // Search start points sit between rows or columns so that one bilinear
    // fetch reads a 2 x 2 block of flags; the ends bound the search.
    vec4 offset0 = p.xyxy + rt.xyxy * vec4(-0.25, -0.125, 1.25, -0.125);
    vec4 offset1 = p.xyxy + rt.xyxy * vec4(-0.125, -0.25, -0.125, 1.25);
    vec4 offset2 = vec4(offset0.xz, offset1.yw) + vec4(-2.0, 2.0, -2.0, 2.0) * rt.xxyy * float(MAX_SEARCH_STEPS);

    vec4 weights = vec4(0.0);
    vec2 e = textureLod(edgesTex, p, 0.0).rg;

    if (e.g > 0.0) {  // edge at the top
        weights.rg = calculateDiagWeights(p, e);
        if (weights.r == -weights.g) {  // no diagonal found
            vec3 coords;
            vec2 d;
            coords.x = searchXLeft(offset0.xy, offset2.x);
            coords.y = offset1.y;
            d.x = coords.x;
            // The crossing edges at the left end, one fetch for both rows.
            float e1 = textureLod(edgesTex, coords.xy, 0.0).r;
            coords.z = searchXRight(offset0.zw, offset2.y);
            d.y = coords.z;
            d = abs(round(rt.zz * d - pixcoord.xx));
            vec2 sqrtD = sqrt(d);
            float e2 = textureLodOffset(edgesTex, coords.zy, 0.0, ivec2(1, 0)).r;
            weights.rg = area(sqrtD, e1, e2);
            coords.y = p.y;
            detectHorizontalCornerPattern(weights.rg, coords.xyzy, d);
        } else {
            e.r = 0.0;  // a diagonal was found: skip the vertical search
        }
    }

    if (e.r > 0.0) {  // edge at the left
        vec3 coords;
        vec2 d;
        coords.y = searchYUp(offset1.xy, offset2.z);
        coords.x = offset0.x;
        d.x = coords.y;
        float e1 = textureLod(edgesTex, coords.xy, 0.0).g;
        coords.z = searchYDown(offset1.zw, offset2.w);
        d.y = coords.z;
        d = abs(round(rt.ww * d - pixcoord.yy));
        vec2 sqrtD = sqrt(d);
        float e2 = textureLodOffset(edgesTex, coords.xz, 0.0, ivec2(0, 1)).g;
        weights.ba = area(sqrtD, e1, e2);
        coords.x = p.x;
        detectVerticalCornerPattern(weights.ba, coords.xyxz, d);
    }

    gl_FragColor = weights;
}
