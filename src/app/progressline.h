// The command-line program's progress: one line on a terminal, rewritten in place.
#pragma once

#include "report/model/progress.h"

#include <chrono>
#include <ostream>
#include <string>

namespace qx {

// What the line tells: the layout pass and its pages, and the pages written so far.
struct TProgressState {
    int Pass = 0; // 0: nothing laid out yet
    int PassCount = 1;
    int LaidOut = 0;
    int Written = 0;
    int ToWrite = 0; // 0 while not known
};

// "Laying out (pass 1 of 2): page 3", then with ", writing: page 2 of 12" once pages are written
// (layout and writing interleave when pages stream into the file).
std::string ProgressText(const TProgressState &state);

class TProgressLine {
public:
    explicit TProgressLine(std::ostream &out) : FOut(out) {}

    // Takes the progress in; a new pass and the first page written are drawn at once, the rest
    // at most every tenth of a second, and the latest state when the line is finished.
    void Update(const TQXReportProgress &progress);
    // Clears the line so that another message can be written; the next update draws it again.
    void Clear();
    // Draws the latest state and ends the line, when there was any progress.
    void Finish();

private:
    void Draw();

    std::ostream &FOut;
    TProgressState FState;
    std::string FShown; // what the line shows now
    std::chrono::steady_clock::time_point FLastDraw{};
};

} // namespace qx
