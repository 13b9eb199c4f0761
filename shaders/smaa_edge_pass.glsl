// SMAA 1x, first pass: luma edge detection.
//
// Red flags an edge between the pixel and its left neighbour, green one
// between the pixel and its neighbour at the lower row index ("top": the
// whole SMAA chain works in texel-row order, so it is the same whichever
// way up the frame is stored). An edge counts when its luma step exceeds
// the threshold and is not much weaker than the strongest step around it
// (local contrast adaptation), which stops the double edges of thin lines.

uniform sampler2D source;

const float THRESHOLD = 0.1;
const float LOCAL_CONTRAST_FACTOR = 2.0;

// Texel offsets must be constant expressions, hence a macro.
#define luma(p, offset) dot(textureLodOffset(source, p, 0.0, offset).rgb, vec3(0.2126, 0.7152, 0.0722))

void main()
{
    vec2 p = gl_TexCoord[0].st;
    float L = luma(p, ivec2(0, 0));
    float Lleft = luma(p, ivec2(-1, 0));
    float Ltop = luma(p, ivec2(0, -1));
    vec2 delta = abs(L - vec2(Lleft, Ltop));
    vec2 edges = step(THRESHOLD, delta);
    if (edges.x + edges.y == 0.0) {
        gl_FragColor = vec4(0.0);
        return;
    }

    float Lright = luma(p, ivec2(1, 0));
    float Lbottom = luma(p, ivec2(0, 1));
    float Lleftleft = luma(p, ivec2(-2, 0));
    float Ltoptop = luma(p, ivec2(0, -2));
    vec2 maxDelta = max(delta, abs(L - vec2(Lright, Lbottom)));
    maxDelta = max(maxDelta, abs(vec2(Lleft, Ltop) - vec2(Lleftleft, Ltoptop)));
    float finalDelta = max(maxDelta.x, maxDelta.y);
    edges *= step(finalDelta, LOCAL_CONTRAST_FACTOR * delta);

    gl_FragColor = vec4(edges, 0.0, 0.0);
}
