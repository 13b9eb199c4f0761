/*
 * Decodes PNG files with stb_image, compiled statically into this file. Also reorders texture
 * readbacks into the same top-row-first RGB layout so the two can be compared.
 */
#include "support/PngFiles.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#pragma GCC diagnostic pop

std::vector<unsigned char> readPNG(const std::string& fileName, int* width, int* height)
{
    int channels = 0;
    // The last argument, 3, makes stb_image convert any file to RGB; channels receives the file's
    // own channel count.
    unsigned char* data = stbi_load(fileName.c_str(), width, height, &channels, 3);
    if (!data)
        return {};
    std::vector<unsigned char> pixels(data, data + (size_t)*width * *height * 3);
    stbi_image_free(data);
    return pixels;
}

std::vector<unsigned char> uprightRGB(const std::vector<unsigned char>& rgba, int width, int height)
{
    std::vector<unsigned char> rgb;
    // For height 2, row 1 is emitted first and then row 0; alpha is dropped.
    for (int row = height - 1; row >= 0; --row)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                rgb.push_back(rgba[((size_t)row * width + x) * 4 + c]);
    return rgb;
}
