/*
 * Shows a window with one button and runs the report job when it is clicked. FLTK calls the static
 * OnButton1, which gets the form back from the user pointer and passes control to Button1Click.
 */
#include "app/gui/mainform.h"

#include "app/reportjob.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>

#include <exception>
#include <iostream>

namespace qx {

TForm1::TForm1(TComponent *owner) : TComponent(owner) {
    SetName("Form1");
    FWindow = std::make_unique<Fl_Window>(311, 185, 320, 240, "Form1");
    // Created while the window is FLTK's current group, so it becomes the window's child and is
    // deleted with it; end() below closes the group.
    FButton1 = new Fl_Button(73, 158, 72, 43, "Button1");
    FButton1->callback(&TForm1::OnButton1, this);
    FWindow->end();
}

TForm1::~TForm1() = default;

void TForm1::Show() {
    FWindow->show();
}

void TForm1::Button1Click(TComponent *) {
    RunWindowReportJob(this, std::cout,
                       [](const std::string &message) { fl_message("%s", message.c_str()); });
}

// An error that leaves the click handler is shown to the user with its message.
void TForm1::OnButton1(Fl_Widget *, void *form) {
    try {
        static_cast<TForm1 *>(form)->Button1Click(nullptr);
    } catch (const std::exception &e) {
        // Passed as an argument and not as the format, so percent signs in the message are
        // harmless.
        fl_alert("%s", e.what());
    }
}

} // namespace qx
