// Flying a block: the engine's run with an observer that plots on a pixel mask.
#include "runs/fly.h"

#include "engine/records.h"
#include "engine/tally.h"
#include "report/electrons.h"
#include "runs/paths.h"

namespace parts {

Part FlyBlock(const Setup& setup, engine::RunBlock block, Frame frame, const std::string& program,
              bool electrons, const std::shared_ptr<engine::RecordFile>& recordFile,
              const std::function<void(std::int64_t)>& flown, const PathRequest& paths) {
    engine::ResetState();
    params::Accept(setup.texts, '.');
    engine::integrator = setup.integrator;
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
        const std::function<void(std::int64_t)>& flown;
        std::int64_t ended = 0;
        Plot(PixelMask& m, std::int32_t x, std::int32_t y,
             const std::function<void(std::int64_t)>& f)
            : mask(m), cx(x), cy(y), flown(f) {}
        void Stepped() override {
            const engine::Pixel p = engine::ElectronPixel(cx, cy);
            mask.Set(p.x, p.y);
        }
        void Ended(std::int64_t, engine::Fate, std::int64_t, std::int64_t) override {
            if (flown) flown(++ended);
        }
    } plot(part.pixels, frame.width / 2, frame.height / 2, flown);
    // The plot that keeps the paths too: a run that keeps none pays nothing for them.
    struct PlotAndKeep : Plot {
        PathRecorder recorder;
        PlotAndKeep(const Plot& plot, const PathRequest& request) : Plot(plot), recorder(request) {}
        void Emitted(std::int64_t index) override { recorder.Emitted(index); }
        void Stepped() override {
            Plot::Stepped();
            recorder.Stepped();
        }
        void Ended(std::int64_t index, engine::Fate fate, std::int64_t line,
                   std::int64_t steps) override {
            recorder.Ended(fate, line);
            Plot::Ended(index, fate, line, steps);
        }
    };
    std::unique_ptr<PlotAndKeep> keep;
    if (paths.Asked()) keep = std::make_unique<PlotAndKeep>(plot, paths);
    engine::RunObserver& observer = keep ? static_cast<engine::RunObserver&>(*keep) : plot;
    // The records from a fresh start, but for how many may stay in memory.
    const std::size_t inMemory = engine::records.inMemory;
    engine::records = {};
    engine::records.inMemory = inMemory;
    engine::records.keep = electrons;
    engine::records.hitColumns = setup.hitPoints;
    const bool hits = HitColumnsOf(setup);
    // With a file: every record's row to its end, made a batch of 8192 at a time.
    const std::int64_t rowsAt = recordFile ? recordFile->Size() : 0;
    std::int64_t rowBytes = 0;
    if (recordFile) {
        engine::records.inMemory = 8192;
        engine::records.sink = [&](const engine::ElectronRecord* batch, std::size_t n,
                                   std::int64_t first) {
            std::string rows;
            for (std::size_t i = 0; i < n; ++i) {
                rows += report::ElectronRow(batch[i], first + static_cast<std::int64_t>(i),
                                            engine::records.timeStep, hits);
                rows += '\n';
            }
            recordFile->Append(rows.data(), rows.size());
            rowBytes += static_cast<std::int64_t>(rows.size());
        };
    }
    try {
        engine::RunElectrons(observer, block, setup.maxSteps);
    } catch (const core::SystemError& e) {
        part.error = core::Failure::Of(e);
    }
    if (keep) part.paths = keep->recorder.Take();
    part.hasElectrons = electrons;
    if (electrons) {
        try {
            if (recordFile && engine::records.failure.empty()) engine::records.MoveOut();
        } catch (const core::SystemError& e) {
            engine::records.failure = e.what();
        }
        if (!engine::records.failure.empty()) {
            const std::string failure = engine::records.failure;
            engine::records = {};
            engine::records.inMemory = inMemory;
            throw core::SystemError(failure);
        }
        if (recordFile)
            part.electrons.AddFileRows(recordFile, rowsAt, rowBytes, engine::records.Count());
        else
            part.electrons.TakeRun(engine::records);
        part.electrons.SetHitColumns(hits);
    }
    engine::records = {};
    engine::records.inMemory = inMemory;
    part.tally = engine::tally;
    part.tally.changes = 0;
    return part;
}

}  // namespace parts
