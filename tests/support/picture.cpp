// Reading back the indexed PNG pictures the headless runner writes.
#include "support/picture.h"

#include <png.h>

#include <cstdio>

namespace testing_support {

// Decodes a palette PNG into one palette index per pixel, stored row by row without padding, plus
// the RGB palette the indices point into. The result starts out unread, and `read` is set only
// once size, indices and palette are all filled in, so a caller must test it before using the
// rest.
Picture readIndexedPng(const std::string& path)
{
    Picture picture;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return picture;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a nonzero value, which skips the decoding
    // and goes on to the cleanup.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8 &&
            png_get_PLTE(png, info, &entries, &count) == PNG_INFO_PLTE) {
            picture.width = png_get_image_width(png, info);
            picture.height = png_get_image_height(png, info);
            png_bytepp rows = png_get_rows(png, info);
            for (unsigned r = 0; r < picture.height; ++r)
                picture.indices.insert(picture.indices.end(), rows[r], rows[r] + picture.width);
            for (int k = 0; k < count; ++k)
                picture.palette.push_back({entries[k].red, entries[k].green, entries[k].blue});
            picture.read = true;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return picture;
}

}  // namespace testing_support
