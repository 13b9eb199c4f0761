// Predicate anti-aliasing, init stage: where are the colour steps?
//
// Output 0 (M0) flags a horizontal edge line between the pixel and the one
// below it (lower row index), output 1 (M1) a vertical edge line between the
// pixel and the one to its left; red is 1 on an edge, 0 elsewhere. The step
// between two pixels is the largest of their channel differences, so edges
// between colours of equal brightness count too. A step is an edge when it
// exceeds a threshold that slides over the predicate range with the
// brightness of the two pixels: fac for black, facN for white, since the eye
// sees a given step less on a bright ground. Green keeps the step's size,
// for looking at M0 and M1 while tuning. The source is sampled with nearest
// filtering.

uniform sampler2D source;
uniform float fac = 0.07;
uniform float facN = 0.15;

float brightness(vec3 c) { return max(max(c.r, c.g), c.b); }

float colourStep(vec3 a, vec3 b)
{
    vec3 t = abs(a - b);
    return max(max(t.r, t.g), t.b);
}

void main()
{
    vec2 p = gl_TexCoord[0].st;
    vec3 C = textureLod(source, p, 0.0).rgb;
    // Clamped at the frame border: the border pixel meets itself, no edge.
    vec3 below = textureLodOffset(source, p, 0.0, ivec2(0, -1)).rgb;
    vec3 left = textureLodOffset(source, p, 0.0, ivec2(-1, 0)).rgb;

    vec2 stepSize = vec2(colourStep(C, below), colourStep(C, left));
    vec2 light = max(vec2(brightness(C)), vec2(brightness(below), brightness(left)));
    vec2 threshold = mix(vec2(fac), vec2(facN), light);
    vec2 edge = vec2(greaterThan(stepSize, threshold));

    gl_FragData[0] = vec4(edge.x, stepSize.x, 0.0, 1.0);
    gl_FragData[1] = vec4(edge.y, stepSize.y, 0.0, 1.0);
}
