// orvik: until the main window exists the program only says what it is.
#include <cstdio>

int main(int argc, char** argv) {
    std::printf("Pelmora Script Editor (orvik): the editor window is not built yet; "
                "this build holds the foundation library and its tests.\n");
    return 0;
}
