// One pyramid level: the level above (or the frame) reduced to half its size.
// The target pixel's centre lies on the corner of a 2x2 block of source texels,
// so one linear read averages that block. Each coarse texel thus covers its own
// block of the frame and no more: a hard edge mixes only the texels it crosses,
// which is what keeps the contrast pass free of halos.
uniform sampler2D source;

void main()
{
    gl_FragColor = texture(source, gl_TexCoord[0].st);
}
