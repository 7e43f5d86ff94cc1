// Flying a block: the engine's run with an observer that plots on a pixel mask.
#include "runs/fly.h"

#include <algorithm>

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
    // With a file: every record's row to its end, made a batch of 8192 at a time, and then
    // every record's end, kept in a file of their own until the last row is written.
    const std::int64_t rowsAt = recordFile ? recordFile->Size() : 0;
    std::int64_t rowBytes = 0;
    std::shared_ptr<engine::RecordFile> ends;
    if (recordFile) {
        engine::records.inMemory = 8192;
        engine::records.sink = [&](const engine::ElectronRecord* batch, std::size_t n,
                                   std::int64_t first) {
            if (!ends) ends = engine::RecordFile::Make();
            // Room for the batch's rows at once (a row is some 170 to 250 bytes): the text
            // is not copied as it grows, and what it does not use is never touched.
            std::string rows;
            rows.reserve(n * 320);
            // The ends 512 at a time: the batch's rows are what takes memory.
            constexpr std::size_t kPacked = 512;
            unsigned char packed[kPacked * report::kEndBytes];
            for (std::size_t i = 0; i < n; ++i) {
                const report::RowCells cells = report::CellsOf(
                    batch[i], first + static_cast<std::int64_t>(i), engine::records.timeStep, hits);
                report::AppendRow(rows, cells);
                rows += '\n';
                report::PackEnd(report::EndOf(cells), packed + (i % kPacked) * report::kEndBytes);
                if (i % kPacked == kPacked - 1 || i == n - 1)
                    ends->Append(packed, (i % kPacked + 1) * report::kEndBytes);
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
            if (recordFile && engine::records.failure.empty()) {
                engine::records.MoveOut();
                // The ends after the rows, 16 KiB at a time.
                const std::int64_t size = ends ? ends->Size() : 0;
                char piece[1 << 14];
                for (std::int64_t done = 0; done < size;) {
                    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(
                        size - done, static_cast<std::int64_t>(sizeof piece)));
                    ends->Read(done, piece, n);
                    recordFile->Append(piece, n);
                    done += static_cast<std::int64_t>(n);
                }
            }
        } catch (const core::SystemError& e) {
            engine::records.failure = core::Failure::Of(e);
        }
        if (!engine::records.failure.empty()) {
            const std::string failure = engine::records.failure.Text();
            engine::records = {};
            engine::records.inMemory = inMemory;
            throw core::SystemError(failure);
        }
        if (recordFile)
            part.electrons.AddFileRows(recordFile, rowsAt, rowBytes, engine::records.Count(),
                                       block.first);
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
