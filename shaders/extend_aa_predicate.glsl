// Temporal predicate anti-aliasing, extend stage: this frame's predicate
// accumulated with the previous temporal frame's extended predicate.
//
// As an edge moves slowly, its staircase steps jump from pixel to pixel and
// the weights of the single-frame predicate jump with them. Averaging each
// weight over time (an exponential average, half of it the newest frame)
// spreads every jump over a few frames. A weight that lingers after its
// edge has moved away blends the pixel with a neighbour that is now of the
// same colour, which changes nothing, so no extra rejection is needed.

uniform sampler2D source;  // P, this frame
uniform sampler2D prev;    // the other history texture

const float HISTORY_SHARE = 0.5;

void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    gl_FragColor = mix(texelFetch(source, p, 0), texelFetch(prev, p, 0), HISTORY_SHARE);
}
