// Predicate anti-aliasing, init stage: where are the luma steps?
//
// Output 0 (M0) flags a horizontal edge line between the pixel and the one
// below it (lower row index), output 1 (M1) a vertical edge line between the
// pixel and the one to its left; red is 1 on an edge, 0 elsewhere. A luma
// step counts as an edge when it exceeds a threshold that slides over the
// predicate range with the brightness of the two pixels: fac in the dark,
// facN at full brightness, since the eye sees a given step less on a bright
// ground. Green keeps the step's size, for looking at M0 and M1 while tuning.
// The source is sampled with nearest filtering.

uniform sampler2D source;
uniform float fac = 0.07;
uniform float facN = 0.15;

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

void main()
{
    vec2 p = gl_TexCoord[0].st;
    float L = luma(textureLod(source, p, 0.0).rgb);
    // Clamped at the frame border: the border pixel meets itself, no edge.
    float below = luma(textureLodOffset(source, p, 0.0, ivec2(0, -1)).rgb);
    float left = luma(textureLodOffset(source, p, 0.0, ivec2(-1, 0)).rgb);

    vec2 stepSize = abs(L - vec2(below, left));
    vec2 threshold = mix(vec2(fac), vec2(facN), max(vec2(L), vec2(below, left)));
    vec2 edge = vec2(greaterThan(stepSize, threshold));

    gl_FragData[0] = vec4(edge.x, stepSize.x, 0.0, 1.0);
    gl_FragData[1] = vec4(edge.y, stepSize.y, 0.0, 1.0);
}
