// Gamma correction: out = in^(1/gamma) on each colour channel, so gamma above 1
// brightens the mid-tones and below 1 darkens them; black and white stay put.
uniform sampler2D source;
uniform float gamma;

void main()
{
    vec4 colour = texelFetch(source, ivec2(gl_FragCoord.xy), 0);
    gl_FragColor = vec4(pow(colour.rgb, vec3(1.0 / gamma)), colour.a);
}
