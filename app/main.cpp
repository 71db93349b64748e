// orvik: until the main window exists the program only says what it is. The layers start in
// their order and shut down in the reverse one.
#include "codemodel/startup/code_model_startup.h"

#include <cstdio>

int main(int argc, char** argv) {
    orvik::CodeModelStartUp();
    std::printf("Pelmora Script Editor (orvik): the editor window is not built yet; "
                "this build holds the foundation library and its tests.\n");
    orvik::CodeModelShutDown();
    return 0;
}
