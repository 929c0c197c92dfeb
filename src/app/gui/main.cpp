// qxreport: the desktop program with one window and one button.
#include "app/engine.h"
#include "app/gui/mainform.h"

#include <FL/Fl.H>

int main(int argc, char **argv) {
    qx::TEngineScope engine;
    Fl::scheme("gtk+");
    qx::TComponent application(nullptr);
    auto *form = new qx::TForm1(&application);
    form->Show();
    (void)argc;
    (void)argv;
    return Fl::run();
}
