// Packs a folder of help pages into a compiled help file: help_pack OUTPUT.chm FOLDER
#include "shell/help/chm_writer.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.chm FOLDER\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!orvik::WriteChmFromFolder(argv[1], argv[2], error)) {
        std::fprintf(stderr, "help_pack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
