// Lanczos (a = 3) resampling that does not ring at hard edges. Reads the
// smoothness image: colour in rgb, smoothness in alpha (calc_smoothness.glsl).
//
// The over- and undershoot of a Lanczos filter next to an edge are values
// outside the range of the texels under the kernel's main lobe (the 2 x 2
// nearest when enlarging). Where the picture is not smooth, the result is held
// within that range; where it is smooth, it is the plain Lanczos result; in
// between, a mix by the least smoothness of those texels. Held within the
// range, an edge keeps its full Lanczos steepness, which taking the negative
// lobes out of the kernel would not give.
//
// Scale factor and kernel widening as in scale_lanczos_static.glsl.

uniform sampler2D source;
uniform sampler2D lanczosLut;

const float LANCZOS_A = 3.0;
const float MAX_STRETCH = 4.0;
const int MAX_TAPS = 24;

// Kernel weight for an argument in (-4, 4]; see generate_lanczos_lut.glsl.
float lanczos(float x)
{
    float c = ceil(x);
    return texture(lanczosLut, vec2(((c - x) * 63.0 + 0.5) / 64.0, (c + 3.5) / 8.0)).r;
}

vec4 fetch(int x, int y)
{
    return texelFetch(source, ivec2(clamp(x, 0, FRAME_WIDTH - 1), clamp(y, 0, FRAME_HEIGHT - 1)), 0);
}

// colour: the Lanczos result; lo, hi, smoothness: of the main lobe's texels.
vec3 holdInRange(vec3 colour, vec3 lo, vec3 hi, float smoothness)
{
    return mix(clamp(colour, lo, hi), colour, smoothness);
}

vec3 enlarge(vec2 pos)
{
    vec2 base = floor(pos);
    vec2 phase = pos - base;
    ivec2 first = ivec2(base) - 2;
    // Tap k lies k - 2 texels from the base texel: table row k + 1 at this phase.
    float wx[6];
    float wy[6];
    float sumX = 0.0;
    float sumY = 0.0;
    for (int k = 0; k < 6; k++) {
        wx[k] = texture(lanczosLut, vec2((phase.x * 63.0 + 0.5) / 64.0, (float(k) + 1.5) / 8.0)).r;
        wy[k] = texture(lanczosLut, vec2((phase.y * 63.0 + 0.5) / 64.0, (float(k) + 1.5) / 8.0)).r;
        sumX += wx[k];
        sumY += wy[k];
    }
    vec3 sum = vec3(0.0);
    vec3 lo = vec3(1.0);
    vec3 hi = vec3(0.0);
    float smoothness = 1.0;
    for (int j = 0; j < 6; j++) {
        vec3 row = vec3(0.0);
        for (int i = 0; i < 6; i++) {
            vec4 texel = fetch(first.x + i, first.y + j);
            row += wx[i] * texel.rgb;
            // Taps 2 and 3 are the nearest texels on either side.
            if (i >= 2 && i <= 3 && j >= 2 && j <= 3) {
                lo = min(lo, texel.rgb);
                hi = max(hi, texel.rgb);
                smoothness = min(smoothness, texel.a);
            }
        }
        sum += wy[j] * row;
    }
    return holdInRange(sum / (sumX * sumY), lo, hi, smoothness);
}

vec3 shrink(vec2 pos, vec2 stretch)
{
    vec2 radius = LANCZOS_A * stretch;
    ivec2 first = ivec2(floor(pos - radius)) + 1;
    ivec2 count = min(ivec2(floor(pos + radius)) - first + 1, ivec2(MAX_TAPS));
    vec3 sum = vec3(0.0);
    float weightSum = 0.0;
    vec3 lo = vec3(1.0);
    vec3 hi = vec3(0.0);
    float smoothness = 1.0;
    for (int j = 0; j < count.y; j++) {
        float dy = (float(first.y + j) - pos.y) / stretch.y;
        float wy = lanczos(dy);
        for (int i = 0; i < count.x; i++) {
            float dx = (float(first.x + i) - pos.x) / stretch.x;
            vec4 texel = fetch(first.x + i, first.y + j);
            float w = wy * lanczos(dx);
            sum += w * texel.rgb;
            weightSum += w;
            if (abs(dx) < 1.0 && abs(dy) < 1.0) {
                lo = min(lo, texel.rgb);
                hi = max(hi, texel.rgb);
                smoothness = min(smoothness, texel.a);
            }
        }
    }
    return holdInRange(sum / weightSum, lo, hi, smoothness);
}

void main()
{
    vec2 size = vec2(FRAME_WIDTH, FRAME_HEIGHT);
    vec2 pos = gl_TexCoord[0].st * size - 0.5;
    vec2 stretch = abs(vec2(dFdx(gl_TexCoord[0].s), dFdy(gl_TexCoord[0].t))) * size;
    // The derivatives carry rounding: at the frame's own size they come out a
    // hair either side of 1, which is no shrinking.
    bool enlarging = all(lessThan(stretch, vec2(1.001)));
    stretch = clamp(stretch, 1.0, MAX_STRETCH);
    vec3 colour = enlarging ? enlarge(pos) : shrink(pos, stretch);
    gl_FragColor = vec4(colour, 1.0);
}
