// qxreport-cli: the report job without a window.
#include "app/commandline.h"
#include "app/engine.h"

#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv) {
    // Comes before the job so that the element kinds and the PDF exporter are registered, and is
    // destroyed after it.
    qx::TEngineScope engine;
    const std::vector<std::string> args(argv, argv + argc);
    return qx::RunCommandLineProgram(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
