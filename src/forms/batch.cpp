// The batch run: the same trajectory window and run as COMP, unseen.
#include "forms/batch.h"

#include "forms/draw.h"
#include "numtext/numtext.h"

BatchOutcome RunBatch(const params::Texts& pointTexts, std::int64_t stepLimit) {
    // Deletes the window and clears the global pointer on every way out, also when Accept throws.
    struct Window {
        Window() { drawForm = new TdrawForm(); }
        ~Window() {
            delete drawForm;
            drawForm = nullptr;
        }
    } window;
    params::Accept(params::WithSeparator(pointTexts, numtext::DecimalSeparator()));
    drawForm->Refresh();
    BatchOutcome outcome;
    try {
        RunSimulation(stepLimit);
    } catch (const core::SystemError& e) {
        // An arithmetic error ends the run but not the batch: the picture taken below still shows
        // what was drawn before it.
        outcome.error = e.what();
    }
    outcome.picture = drawForm->Surface().Image();
    return outcome;
}
