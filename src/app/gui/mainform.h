// The main window: one form with one push button that runs the report job.
#pragma once

#include "core/component.h"

#include <memory>

class Fl_Window;
class Fl_Button;
class Fl_Widget;

namespace qx {

class TForm1 : public TComponent {
public:
    explicit TForm1(TComponent *owner);
    ~TForm1() override;
    std::string ClassName() const override { return "TForm1"; }

    void Show();
    // Runs the report job; failures leave as exceptions.
    void Button1Click(TComponent *sender);

private:
    static void OnButton1(Fl_Widget *, void *form);

    std::unique_ptr<Fl_Window> FWindow;
    Fl_Button *FButton1 = nullptr; // owned by the window
};

} // namespace qx
