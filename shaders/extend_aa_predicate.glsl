// Temporal predicate anti-aliasing, extend stage: this frame's predicate
// accumulated with the previous temporal frame's extended predicate.
//
// As an edge moves slowly, its staircase steps jump from pixel to pixel
// every few frames while the true edge glides; the weights of the
// single-frame predicate jump with the steps. Where a weight points the same
// way in this frame and the previous one (both zero or both non-zero), it is
// averaged with the history (an exponential average, a third of it history),
// which spreads each jump over a few frames. Where a weight appears or
// disappears, a step has moved onto or off the pixel and the image itself
// changed there: the new weight is taken at once, since a lagging weight
// would blend the new picture with the old staircase.

uniform sampler2D source;  // P, this frame
uniform sampler2D prev;    // the other history texture

const float HISTORY_SHARE = 0.35;

void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec4 current = texelFetch(source, p, 0);
    vec4 previous = texelFetch(prev, p, 0);
    vec4 sameWay = vec4(equal(greaterThan(current, vec4(0.0)), greaterThan(previous, vec4(0.0))));
    gl_FragColor = mix(current, previous, HISTORY_SHARE * sameWay);
}
