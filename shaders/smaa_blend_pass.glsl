// SMAA 1x, third pass: neighbourhood blending.
//
// The weights of an edge are stored at the pixel after it (below or right):
// one for that pixel, one for the pixel before it. So each pixel gathers its
// own top and left weights and the weights stored for it by the pixel below
// and the pixel to the right. The stronger direction wins, and the result is
// two bilinear fetches placed between the pixel and its neighbours by the
// weights.

uniform sampler2D colorTex;
uniform sampler2D blendTex;

const vec2 texel = vec2(1.0 / float(FRAME_WIDTH), 1.0 / float(FRAME_HEIGHT));

void main()
{
    vec2 p = gl_TexCoord[0].st;
    vec4 a;
    a.x = textureLodOffset(blendTex, p, 0.0, ivec2(1, 0)).a;  // right
    a.y = textureLodOffset(blendTex, p, 0.0, ivec2(0, 1)).g;  // bottom (higher row index)
    a.wz = textureLod(blendTex, p, 0.0).xz;                   // top, left

    if (dot(a, vec4(1.0)) < 1e-5) {
        gl_FragColor = textureLod(colorTex, p, 0.0);
        return;
    }

    bool horizontal = max(a.x, a.z) > max(a.y, a.w);
    vec4 offset = horizontal ? vec4(a.x, 0.0, -a.z, 0.0) : vec4(0.0, a.y, 0.0, -a.w);
    vec2 weight = horizontal ? a.xz : a.yw;
    weight /= dot(weight, vec2(1.0));
    vec4 coords = p.xyxy + offset * texel.xyxy;
    gl_FragColor = weight.x * textureLod(colorTex, coords.xy, 0.0) + weight.y * textureLod(colorTex, coords.zw, 0.0);
}
