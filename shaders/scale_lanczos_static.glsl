// Lanczos (a = 3) resampling of the frame into the output rectangle.
//
// The scale factor comes from the screen-space derivatives of the texture
// coordinate: frame texels per output pixel. When enlarging, the kernel has
// its usual 6 x 6 taps. When shrinking, it is widened by that factor so it
// also removes what the smaller output cannot show, up to 4 times (24 taps a
// side); beyond that it stays at 4 times and lets some aliasing through.
// The enlarging path has fixed loops so the compiler can unroll them.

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

vec3 fetch(int x, int y)
{
    return texelFetch(source, ivec2(clamp(x, 0, FRAME_WIDTH - 1), clamp(y, 0, FRAME_HEIGHT - 1)), 0).rgb;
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
    for (int j = 0; j < 6; j++) {
        vec3 row = vec3(0.0);
        for (int i = 0; i < 6; i++)
            row += wx[i] * fetch(first.x + i, first.y + j);
        sum += wy[j] * row;
    }
    return sum / (sumX * sumY);
}

vec3 shrink(vec2 pos, vec2 stretch)
{
    vec2 radius = LANCZOS_A * stretch;
    ivec2 first = ivec2(floor(pos - radius)) + 1;
    ivec2 count = min(ivec2(floor(pos + radius)) - first + 1, ivec2(MAX_TAPS));
    vec3 sum = vec3(0.0);
    float weightSum = 0.0;
    for (int j = 0; j < count.y; j++) {
        float wy = lanczos((float(first.y + j) - pos.y) / stretch.y);
        for (int i = 0; i < count.x; i++) {
            float w = wy * lanczos((float(first.x + i) - pos.x) / stretch.x);
            sum += w * fetch(first.x + i, first.y + j);
            weightSum += w;
        }
    }
    return sum / weightSum;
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
