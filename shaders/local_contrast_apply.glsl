// Local contrast enhancement: each pixel's brightness is pushed away from the
// brightness of its wide neighbourhood by contrastIncrease times their
// difference (0.15 makes local differences 15 % larger).
//
// The neighbourhood comes from the 1/32 pyramid level. A plain bilinear read of
// it would straddle hard edges, and the pixels beside an edge would be pushed
// away from the far side's brightness: a bright or dark band tens of pixels
// wide (a halo). So the level is read as a cross-bilateral upsample instead:
// the 4x4 coarse texels around the pixel are weighted by distance and by how
// close their brightness is to the pixel's own, and coarse texels across a hard
// edge count for next to nothing. Flat areas have a neighbourhood equal to the
// pixel and stay exactly as they are.
//
// Only the brightness is changed: the same amount is added to red, green and
// blue, so hues stay as they were.
uniform sampler2D original;
uniform sampler2D gathered;
uniform float contrastIncrease;

// How far (in brightness, 0..1) a coarse texel may be from the pixel and still
// count as the same side of an edge.
const float RANGE_SIGMA = 0.05;
// The pixel itself takes part with this weight: where no coarse texel is
// alike (right beside a hard edge) the neighbourhood becomes the pixel, and
// the pixel is left as it is rather than pushed away from the far side.
const float SELF_WEIGHT = 0.3;

float brightness(vec3 colour)
{
    return dot(colour, vec3(0.2126, 0.7152, 0.0722));
}

// Smooth and zero from two coarse texels on, so taps enter and leave the 4x4
// window with no weight and the neighbourhood changes continuously.
float distanceWeight(float distance)
{
    float t = max(1.0 - 0.25 * distance * distance, 0.0);
    return t * t;
}

void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec4 colour = texelFetch(original, pixel, 0);
    float y = brightness(colour.rgb);

    ivec2 coarseSize = textureSize(gathered, 0);
    vec2 frameSize = vec2(textureSize(original, 0));
    // The pixel centre in the coarse grid, coarse texel centres at integers.
    vec2 position = gl_FragCoord.xy / frameSize * vec2(coarseSize) - 0.5;
    ivec2 base = ivec2(floor(position));
    vec2 fraction = position - vec2(base);

    float weightedSum = SELF_WEIGHT * y;
    float weightSum = SELF_WEIGHT;
    for (int j = -1; j <= 2; ++j) {
        float wy = distanceWeight(abs(float(j) - fraction.y));
        for (int i = -1; i <= 2; ++i) {
            ivec2 at = clamp(base + ivec2(i, j), ivec2(0), coarseSize - 1);
            float coarse = brightness(texelFetch(gathered, at, 0).rgb);
            float difference = (coarse - y) / RANGE_SIGMA;
            float w = wy * distanceWeight(abs(float(i) - fraction.x))
                    * exp(-0.5 * difference * difference);
            weightedSum += w * coarse;
            weightSum += w;
        }
    }
    float neighbourhood = weightedSum / weightSum;

    gl_FragColor = vec4(colour.rgb + contrastIncrease * (y - neighbourhood), colour.a);
}
