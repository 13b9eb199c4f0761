// Predicate anti-aliasing, apply stage: each pixel takes the colour of the
// neighbours across its edges by the weights of the predicate (red below,
// green above, blue left, alpha right, doubled) and keeps the rest of its own.
// Pixels away from edges have a zero predicate and pass unchanged.

uniform sampler2D predicate;
uniform sampler2D image;

void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 last = ivec2(FRAME_WIDTH - 1, FRAME_HEIGHT - 1);
    vec4 w = 0.5 * texelFetch(predicate, p, 0);
    vec4 colour = texelFetch(image, p, 0);
    if (dot(w, vec4(1.0)) == 0.0) {
        gl_FragColor = colour;
        return;
    }
    vec4 result = (1.0 - dot(w, vec4(1.0))) * colour;
    result += w.r * texelFetch(image, clamp(p - ivec2(0, 1), ivec2(0), last), 0);
    result += w.g * texelFetch(image, clamp(p + ivec2(0, 1), ivec2(0), last), 0);
    result += w.b * texelFetch(image, clamp(p - ivec2(1, 0), ivec2(0), last), 0);
    result += w.a * texelFetch(image, clamp(p + ivec2(1, 0), ivec2(0), last), 0);
    gl_FragColor = result;
}
