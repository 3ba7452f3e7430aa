// (being written) Build-time tool: draws the twenty sprite files.
#include <cstdio>
#include <string>
int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    for (char c = 'a'; c <= 't'; ++c) {
        std::string path = std::string(argv[2]) + "/" + c;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        static unsigned char zero[1072];
        std::fwrite(zero, 1, sizeof zero, f);
        std::fclose(f);
    }
    return 0;
}
