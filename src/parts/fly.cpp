// Flying a block: the engine's run with an observer that plots on a pixel mask.
#include "parts/fly.h"

#include "engine/records.h"
#include "engine/tally.h"
#include "report/electrons.h"

namespace parts {

// The parameters, tally and records live in the engine's globals, so a process can fly only one
// block at a time. An error raised during the run is kept in the part beside what was tallied
// until then, while one from the setup's texts goes to the caller.
Part FlyBlock(const Setup& setup, engine::RunBlock block, Frame frame, const std::string& program,
              bool electrons) {
    engine::ResetState();
    params::Accept(setup.texts, '.');
    engine::zoom = frame.zoom;

    Part part;
    part.program = program;
    part.setup = setup;
    part.total = ElectronsOf(setup);
    part.block = block;
    part.frame = frame;
    part.pixels = PixelMask(frame.width, frame.height);
    struct Plot : engine::RunObserver {
        PixelMask& mask;
        std::int32_t cx, cy;
        Plot(PixelMask& m, std::int32_t x, std::int32_t y) : mask(m), cx(x), cy(y) {}
        void Stepped() override {
            const engine::Pixel p = engine::ElectronPixel(cx, cy);
            mask.Set(p.x, p.y);
        }
    } plot(part.pixels, frame.width / 2, frame.height / 2);
    // Set before the run, with the list emptied, so that the rows made below are this block's
    // alone.
    engine::records.keep = electrons;
    engine::records.list.clear();
    try {
        engine::RunElectrons(plot, block, setup.maxSteps);
    } catch (const core::SystemError& e) {
        part.error = e.what();
    }
    part.hasElectrons = electrons;
    if (electrons) {
        part.electronRows.reserve(engine::records.list.size());
        for (std::size_t i = 0; i < engine::records.list.size(); ++i)
            part.electronRows.push_back(report::ElectronRow(
                engine::records.list[i], engine::records.first + static_cast<std::int64_t>(i),
                engine::records.timeStep));
    }
    // Only after the rows are made: this drops the list, and the first number and time step they
    // need.
    engine::records = {};
    part.tally = engine::tally;
    part.tally.changes = 0;
    return part;
}

}  // namespace parts
