// UYVY 4:2:2 frame to RGB. The frame texture holds two pixels per texel, the
// card's bytes as they come: r = Cb, g = Y0 (left pixel), b = Cr, a = Y1
// (right pixel), frame row 0 (the top of the picture) in texel row 0. The
// output is upright: its top row is the frame's first row. It is frame-sized
// with its lower left corner at outputOrigin in window coordinates: (0, 0) in
// a render texture, the output rectangle's corner when drawn straight into
// the window.
//
// Chroma is sited with the left pixel of each pair, so a left pixel takes its
// pair's chroma and a right pixel the mean of its pair's and the next pair's.

uniform sampler2D frameTexture;
uniform vec2 outputOrigin = vec2(0.0);

// Limited (studio) range: luma 16..235, chroma 16..240 about 128.
uniform float lowB = 16.0 / 255.0;    // black level taken off the luma
uniform float scale1 = 255.0 / 219.0; // luma gain
uniform float scale2 = 255.0 / 224.0; // chroma gain about the midpoint

#if FRAME_HEIGHT >= 720
const float KR = 0.2126; // BT.709
const float KB = 0.0722;
#else
const float KR = 0.299;  // BT.601
const float KB = 0.114;
#endif
const float KG = 1.0 - KR - KB;
const float CHROMA_MID = 128.0 / 255.0;

void main()
{
    int x = int(gl_FragCoord.x - outputOrigin.x);
    int row = FRAME_HEIGHT - 1 - int(gl_FragCoord.y - outputOrigin.y);
    int pair = x / 2;
    vec4 texel = texelFetch(frameTexture, ivec2(pair, row), 0);

    float luma;
    vec2 chroma; // (Cb, Cr)
    if ((x & 1) == 0) {
        luma = texel.g;
        chroma = texel.rb;
    } else {
        vec4 next = texelFetch(frameTexture, ivec2(min(pair + 1, FRAME_WIDTH / 2 - 1), row), 0);
        luma = texel.a;
        chroma = 0.5 * (texel.rb + next.rb);
    }

    float y = (luma - lowB) * scale1;
    float cb = (chroma.x - CHROMA_MID) * scale2;
    float cr = (chroma.y - CHROMA_MID) * scale2;

    vec3 rgb;
    rgb.r = y + 2.0 * (1.0 - KR) * cr;
    rgb.g = y - (2.0 * KB * (1.0 - KB) / KG) * cb - (2.0 * KR * (1.0 - KR) / KG) * cr;
    rgb.b = y + 2.0 * (1.0 - KB) * cb;
    gl_FragColor = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
