// Build tool: turns a square PNG into C++ source holding its pixels (red, green, blue, alpha),
// so the window can set its icon with no image library at run time.
// Usage: embed-icon ICON.png OUT.inc
#include <png.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: embed-icon ICON.png OUT.inc\n");
        return 2;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, argv[1])) {
        std::fprintf(stderr, "embed-icon: %s: %s\n", argv[1], image.message);
        return 1;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (image.width != image.height || !png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "embed-icon: %s: %s\n", argv[1],
                     image.width != image.height ? "the icon is not square" : image.message);
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    std::fprintf(out, "// Drawn by embed-icon from %s.\nconstexpr int ICON_SIZE = %u;\n", argv[1], image.width);
    std::fprintf(out, "const uint8_t ICON_PIXELS[] = {");
    for (std::size_t i = 0; i < pixels.size(); ++i)
        std::fprintf(out, "%s%u,", i % 16 == 0 ? "\n    " : "", pixels[i]);
    std::fprintf(out, "\n};\n");
    if (std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
