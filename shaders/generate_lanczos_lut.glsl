// The Lanczos table: 64 phases (columns) by 8 taps (rows), drawn once into a
// 64 x 8 one-channel float target.
//
// Texel (i, t) holds L(t - 3 - i / 63), L being the Lanczos kernel with a = 3.
// For a sample point at phase p past a texel, row t is the weight of the texel
// t - 3 places to the right of that one. Seen the other way round, each row is
// one unit of kernel argument, so the table is L over (-4, 4] and a stretched
// kernel can look up any argument too. Phase 1 of row t equals phase 0 of row
// t - 1, so linear filtering along a row never meets a jump.

const float LANCZOS_A = 3.0;
const float PI = 3.14159265358979;

float sinc(float x)
{
    if (x == 0.0)
        return 1.0;
    return sin(PI * x) / (PI * x);
}

void main()
{
    float phase = floor(gl_FragCoord.x) / 63.0;
    float tap = floor(gl_FragCoord.y);
    float x = tap - 3.0 - phase;
    float weight = abs(x) < LANCZOS_A ? sinc(x) * sinc(x / LANCZOS_A) : 0.0;
    gl_FragColor = vec4(weight, weight, weight, 1.0);
}
