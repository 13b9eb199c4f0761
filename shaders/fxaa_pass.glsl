// FXAA: fast approximate anti-aliasing by luma edge search.
//
// 1. Local contrast of the luma cross around the pixel; below the threshold the
//    pixel is left alone.
// 2. The edge orientation from the 3 x 3 second differences, and the side of
//    the pixel it lies on from the steeper of the two neighbours across it.
// 3. From the half-pixel point on the edge, walk both ways along it with
//    growing steps until the average luma of the two rows departs from the
//    edge's mid luma; the nearer end tells how far the pixel lies from the
//    end of the staircase step, hence how far to shift the sample across it.
// 4. Small isolated features get a sub-pixel blend toward the neighbourhood.
// Quality comparable to the common "39" preset: 12 search steps.

uniform sampler2D source;

const float EDGE_THRESHOLD = 0.125;      // of the local luma maximum
const float EDGE_THRESHOLD_MIN = 0.0312; // dark areas
const float SUBPIX_QUALITY = 0.75;
const int SEARCH_STEPS = 12;
const float stepSizes[12] = float[](1.0, 1.0, 1.0, 1.0, 1.0, 1.5, 2.0, 2.0, 2.0, 2.0, 4.0, 8.0);

const vec2 texel = vec2(1.0 / float(FRAME_WIDTH), 1.0 / float(FRAME_HEIGHT));

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
float lumaAt(vec2 p) { return luma(textureLod(source, p, 0.0).rgb); }
// Texel offsets must be constant expressions, hence a macro.
#define lumaOff(p, x, y) luma(textureLodOffset(source, p, 0.0, ivec2(x, y)).rgb)

void main()
{
    vec2 pos = gl_TexCoord[0].st;
    vec4 centre = textureLod(source, pos, 0.0);
    float lumaM = luma(centre.rgb);
    float lumaS = lumaOff(pos, 0, -1);
    float lumaN = lumaOff(pos, 0, 1);
    float lumaW = lumaOff(pos, -1, 0);
    float lumaE = lumaOff(pos, 1, 0);

    float rangeMax = max(lumaM, max(max(lumaN, lumaS), max(lumaW, lumaE)));
    float rangeMin = min(lumaM, min(min(lumaN, lumaS), min(lumaW, lumaE)));
    float range = rangeMax - rangeMin;
    if (range < max(EDGE_THRESHOLD_MIN, rangeMax * EDGE_THRESHOLD)) {
        gl_FragColor = centre;
        return;
    }

    float lumaNW = lumaOff(pos, -1, 1);
    float lumaNE = lumaOff(pos, 1, 1);
    float lumaSW = lumaOff(pos, -1, -1);
    float lumaSE = lumaOff(pos, 1, -1);

    // Sub-pixel aliasing: how much the pixel stands out from its low-passed neighbourhood.
    float lumaL = (2.0 * (lumaN + lumaS + lumaW + lumaE) + (lumaNW + lumaNE + lumaSW + lumaSE)) / 12.0;
    float subpixC = clamp(abs(lumaL - lumaM) / range, 0.0, 1.0);
    float subpixD = (-2.0 * subpixC + 3.0) * subpixC * subpixC;
    float subpixBlend = subpixD * subpixD * SUBPIX_QUALITY;

    float edgeHorz = abs(lumaNW + lumaSW - 2.0 * lumaW) + 2.0 * abs(lumaN + lumaS - 2.0 * lumaM) + abs(lumaNE + lumaSE - 2.0 * lumaE);
    float edgeVert = abs(lumaNW + lumaNE - 2.0 * lumaN) + 2.0 * abs(lumaW + lumaE - 2.0 * lumaM) + abs(lumaSW + lumaSE - 2.0 * lumaS);
    bool horizontal = edgeHorz >= edgeVert;

    // The neighbour across the edge: north/south for a horizontal edge, east/west otherwise.
    float luma1 = horizontal ? lumaS : lumaW;
    float luma2 = horizontal ? lumaN : lumaE;
    float gradient1 = abs(luma1 - lumaM);
    float gradient2 = abs(luma2 - lumaM);
    bool side1 = gradient1 >= gradient2;
    float gradientScaled = 0.25 * max(gradient1, gradient2);
    float stepLength = horizontal ? texel.y : texel.x;
    float lumaLocalAverage;
    if (side1) {
        stepLength = -stepLength;
        lumaLocalAverage = 0.5 * (luma1 + lumaM);
    } else {
        lumaLocalAverage = 0.5 * (luma2 + lumaM);
    }

    // Start half a pixel across, on the edge itself.
    vec2 edgePos = pos;
    if (horizontal)
        edgePos.y += 0.5 * stepLength;
    else
        edgePos.x += 0.5 * stepLength;
    vec2 along = horizontal ? vec2(texel.x, 0.0) : vec2(0.0, texel.y);

    vec2 pos1 = edgePos - along;
    vec2 pos2 = edgePos + along;
    float lumaEnd1 = lumaAt(pos1) - lumaLocalAverage;
    float lumaEnd2 = lumaAt(pos2) - lumaLocalAverage;
    bool reached1 = abs(lumaEnd1) >= gradientScaled;
    bool reached2 = abs(lumaEnd2) >= gradientScaled;
    for (int i = 1; i < SEARCH_STEPS && !(reached1 && reached2); ++i) {
        if (!reached1) {
            pos1 -= along * stepSizes[i];
            lumaEnd1 = lumaAt(pos1) - lumaLocalAverage;
            reached1 = abs(lumaEnd1) >= gradientScaled;
        }
        if (!reached2) {
            pos2 += along * stepSizes[i];
            lumaEnd2 = lumaAt(pos2) - lumaLocalAverage;
            reached2 = abs(lumaEnd2) >= gradientScaled;
        }
    }

    float distance1 = horizontal ? pos.x - pos1.x : pos.y - pos1.y;
    float distance2 = horizontal ? pos2.x - pos.x : pos2.y - pos.y;
    bool nearer1 = distance1 < distance2;
    float distanceFinal = min(distance1, distance2);
    float edgeLength = distance1 + distance2;

    // Only shift when the luma at the nearer end varies the same way as the
    // centre does relative to the edge: that end is where the step is.
    bool centreSmaller = lumaM < lumaLocalAverage;
    bool correctVariation = ((nearer1 ? lumaEnd1 : lumaEnd2) < 0.0) != centreSmaller;
    float pixelOffset = correctVariation ? 0.5 - distanceFinal / edgeLength : 0.0;
    float finalOffset = max(pixelOffset, subpixBlend);

    vec2 finalPos = pos;
    if (horizontal)
        finalPos.y += finalOffset * stepLength;
    else
        finalPos.x += finalOffset * stepLength;
    gl_FragColor = vec4(textureLod(source, finalPos, 0.0).rgb, centre.a);
}
