// Copies the frame's colour and puts beside it, in alpha, how smooth the
// picture is around each pixel: 1 where the luma range of the 5 x 5
// neighbourhood is small, falling to 0 where it spans a hard edge. The
// adaptive Lanczos pass reads only this image.
//
// Five by five so that the texels up to two places from an edge count as
// not smooth: the Lanczos filter's strongest over- and undershoot lies there.

uniform sampler2D source;

const float EDGE_LOW = 0.1;
const float EDGE_HIGH = 0.5;

void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 last = ivec2(FRAME_WIDTH - 1, FRAME_HEIGHT - 1);
    float lo = 1.0;
    float hi = 0.0;
    for (int dy = -2; dy <= 2; dy++) {
        for (int dx = -2; dx <= 2; dx++) {
            vec3 c = texelFetch(source, clamp(p + ivec2(dx, dy), ivec2(0), last), 0).rgb;
            float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));
            lo = min(lo, luma);
            hi = max(hi, luma);
        }
    }
    float smoothness = 1.0 - smoothstep(EDGE_LOW, EDGE_HIGH, hi - lo);
    gl_FragColor = vec4(texelFetch(source, p, 0).rgb, smoothness);
}
