// Temporal predicate anti-aliasing, apply stage: as the spatial apply stage,
// with the extended predicate of this frame (red below, green above, blue
// left, alpha right, doubled).

uniform sampler2D predicate0;
uniform sampler2D image;

void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 last = ivec2(FRAME_WIDTH - 1, FRAME_HEIGHT - 1);
    vec4 w = 0.5 * texelFetch(predicate0, p, 0);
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
