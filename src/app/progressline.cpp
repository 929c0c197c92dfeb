/*
 * Merges progress reports into one state and redraws a single terminal line from it. Layout and
 * writing reports update separate fields, so both counts stay on the line while the two stages
 * interleave. FShown holds the text on screen; when it is empty the line is blank and the next
 * update draws without waiting.
 */
#include "app/progressline.h"

#include "core/exception.h"

namespace qx {

namespace {

constexpr auto cRedrawInterval = std::chrono::milliseconds(100);

// Carriage return, then clear to the end of the line.
constexpr const char *cRewriteLine = "\r\x1b[K";

} // namespace

std::string ProgressText(const TProgressState &state) {
    std::string text = state.PassCount > 1 ? Format("Laying out (pass %d of %d): page %d",
                                                    state.Pass, state.PassCount, state.LaidOut)
                                           : Format("Laying out: page %d", state.LaidOut);
    if (state.Written > 0)
        text += state.ToWrite > 0 ? Format(", writing: page %d of %d", state.Written, state.ToWrite)
                                  : Format(", writing: page %d", state.Written);
    return text;
}

void TProgressLine::Update(const TQXReportProgress &progress) {
    bool milestone = false;
    if (progress.Stage == TQXReportProgressStage::psLayout) {
        // Compared before the assignment below, which would hide the change of pass.
        milestone = progress.Pass != FState.Pass;
        FState.Pass = progress.Pass;
        FState.PassCount = progress.PassCount;
        FState.LaidOut = progress.Pages;
    } else {
        // Zero pages written so far marks the first writing report, so this too is read before it
        // is overwritten.
        milestone = FState.Written == 0;
        FState.Written = progress.Pages;
        FState.ToWrite = progress.PageCount;
    }
    if (milestone || FShown.empty() ||
        std::chrono::steady_clock::now() - FLastDraw >= cRedrawInterval)
        Draw();
}

void TProgressLine::Clear() {
    if (FShown.empty())
        return;
    FOut << cRewriteLine << std::flush;
    FShown.clear();
}

void TProgressLine::Finish() {
    if (FState.Pass == 0 && FState.Written == 0)
        return;
    // The last updates may have fallen within the redraw interval, so the line can lag behind the
    // state.
    if (FShown != ProgressText(FState))
        Draw();
    FOut << '\n' << std::flush;
    // With the state reset, a second call finds no progress and prints nothing.
    FState = {};
    FShown.clear();
}

void TProgressLine::Draw() {
    FShown = ProgressText(FState);
    FOut << cRewriteLine << FShown << std::flush;
    FLastDraw = std::chrono::steady_clock::now();
}

} // namespace qx
