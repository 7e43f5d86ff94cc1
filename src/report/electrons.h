// Every electron's record as a CSV row: numbers with a point and 15 significant digits. The
// same row for an electron whatever process flew it, so the rows of a split run put together
// are the whole run's bytes. The records of a run or a part are kept as records, not as text:
// the rows are made where they are written out, a block at a time. No Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/records.h"

namespace report {

/// The header line of the electrons CSV, without its line break; with `hits`, the hit's four
/// columns at its end (hit_time_ns, hit_x_mm, hit_y_mm, hit_energy_ev).
std::string ElectronsHeader(bool hits = false);
/// A row's cells as values: what ElectronRow writes, whether from the engine's record or
/// from a row read from a part file. The reals are the long doubles the row was written from
/// or read as; a real's cell is empty where its value is not finite. The line's kind and number
/// follow from the line. 152 bytes, fewer than the row's text.
struct RowCells {
    /// The real cells, in the row's order.
    enum RealCell {
        StartX,
        StartY,
        FlightTime,
        EndX,
        EndY,
        EndRadius,
        EndAngle,
        FinalEnergy,
        HitTime,
        HitX,
        HitY,
        HitEnergy,
    };
    static constexpr int kReals = 12;
    static constexpr std::uint32_t kNoLine = UINT32_MAX;

    std::int64_t electron = 0;
    std::int64_t steps = 0;
    std::uint32_t line = kNoLine;  ///< the plate line, or kNoLine
    std::uint16_t angleIndex = 0, directionIndex = 0;
    engine::Fate fate = engine::Fate::Stopped;
    bool inRing = false;
    bool hitColumns = false;  ///< the row carries the hit's four cells

    /// Whether real cell `k` holds a number (else it is empty), and its value (0 when empty).
    bool Has(RealCell k) const { return (present_ >> k) & 1u; }
    core::extended Real(RealCell k) const;
    std::optional<core::extended> Value(RealCell k) const {
        return Has(k) ? std::optional<core::extended>(Real(k)) : std::nullopt;
    }
    /// Sets real cell `k`: empty when `v` is not finite.
    void SetReal(RealCell k, core::extended v);
    std::int64_t Line() const { return line == kNoLine ? -1 : std::int64_t{line}; }

  private:
    std::uint16_t present_ = 0;
    unsigned char reals_[kReals][10] = {};  // each the 80 bits of a long double
};

/// Electron `number`'s cells, flown at `timeStep` seconds a step; with `hits`, the hit's cells
/// (empty for a flight that did not land).
RowCells CellsOf(const engine::ElectronRecord& r, std::int64_t number, core::extended timeStep,
                 bool hits = false);
/// The row of these cells (no line break).
std::string ElectronRow(const RowCells& cells);
/// The same, after `out`.
void AppendRow(std::string& out, const RowCells& cells);
/// Electron `number`'s row (no line break), flown at `timeStep` seconds a step; with `hits`,
/// the hit's cells at its end, empty for a flight that did not land.
std::string ElectronRow(const engine::ElectronRecord& r, std::int64_t number,
                        core::extended timeStep, bool hits = false);
/// The fate's word in the CSV: landed, stopped, given_up or error.
const char* FateText(engine::Fate fate);

/// How an electron's flight ended, as its row tells it: what the step check compares.
struct ElectronEnd {
    std::int64_t electron = -1;
    std::int64_t line = -1;  ///< -1: none
    bool landed = false;
    /// The final energy, none when not finite.
    std::optional<core::extended> energy;
    /// The hit's energy; none for no hit or a row without the hit's columns.
    std::optional<core::extended> hitEnergy;
    bool operator==(const ElectronEnd&) const = default;
};
/// The end of these cells, or of the engine's record of electron `number` (its row with the
/// hit's columns or without).
ElectronEnd EndOf(const RowCells& cells);
ElectronEnd EndOf(const engine::ElectronRecord& r, std::int64_t number, bool hits);
/// An end as a worker hands it back beside its rows: kEndBytes bytes (the electron's number is
/// where it stands).
inline constexpr std::size_t kEndBytes = 32;
void PackEnd(const ElectronEnd& end, unsigned char* out);
ElectronEnd UnpackEnd(const unsigned char* in, std::int64_t electron);

/// Whether `text` is empty or a finite real exactly as RealToText writes it with a point.
bool RealOrEmpty(std::string_view text);

/// What a row read from a part file may hold: the limits a run of the part's setup could
/// produce.
struct RowLimits {
    std::int64_t electron = 0;  ///< the electron the row must be
    std::int32_t plates = 0;    ///< a line below 2 x plates
    std::int64_t maxSteps = 0;  ///< the step limit; 0: none
    bool mayBeError = false;    ///< the row may end in an arithmetic error (a block's last)
    bool hits = false;          ///< the row carries the hit's four cells
};
/// The rule a row breaks, or "" when it is a row such a run writes: 17 cells; the electron;
/// an angle index below 1000 and a direction index below 500; steps from 0 to the step limit;
/// every real finite and written as this program writes it, or empty; a line below
/// 2 x plates with its kind and number, or none; in_ring 0 or 1; a fate this program writes,
/// "landed" exactly when there is a line, "error" only where the block ended with one.
std::string RowRule(std::string_view row, const RowLimits& limits);
/// The same, and the row's cells in `cells` when it breaks none.
std::string ReadRow(std::string_view row, const RowLimits& limits, RowCells& cells);
/// A row's cells, whatever electron and limits: 17 or 21 cells, each of its kind (whole
/// numbers, reals as RealToText writes them or empty, a line with its own kind and number,
/// in_ring 0 or 1, a fate); nothing for a text that is not a row.
std::optional<RowCells> ReadRow(std::string_view row);

/// A run's or a part's electrons' records, in electron order: blocks of the engine's records
/// (in memory or in a record file), the cells of rows read from part files, and rows a worker
/// wrote to a record file, followed there by each electron's end. Copies share the blocks.
class Electrons {
  public:
    /// The records.
    std::int64_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    /// Whether the rows carry the hit's columns (the CSV's header says so).
    bool HitColumns() const { return hitColumns_; }
    void SetHitColumns(bool hits) { hitColumns_ = hits; }
    /// Takes over the engine's records of the run just made (they are left empty).
    void TakeRun(engine::Records& records);
    /// Rows read from a part file.
    void AddRows(std::vector<RowCells> rows);
    /// `count` rows, each with its line break, read as ReadRow reads them. Raises
    /// core::SystemError for a text that is not such rows.
    void AddRows(std::string_view rows, std::int64_t count);
    /// `count` rows of electrons from `first` on, each with its line break, in `bytes` bytes of
    /// a record file from byte `at`, and then their ends (kEndBytes each).
    void AddFileRows(std::shared_ptr<const engine::RecordFile> file, std::int64_t at,
                     std::int64_t bytes, std::int64_t count, std::int64_t first);
    /// Every record of `other` after these.
    void Append(const Electrons& other);
    /// Every record's row, with its line break, in order: in pieces of many rows.
    void WriteRows(const std::function<void(std::string_view)>& put) const;
    /// Every record's row (without its line break), one by one, in order.
    void ForEachRow(const std::function<void(std::string_view)>& row) const;
    /// Every record's end, in order, as values: never read back from a row's text.
    void ForEachEnd(const std::function<void(const ElectronEnd&)>& end) const;
    /// The same as one list.
    std::vector<ElectronEnd> Ends() const;

  private:
    struct Block {
        std::int64_t count = 0;
        // The engine's records: in memory, or in a file (when `rowBytes` is 0).
        std::shared_ptr<const std::vector<engine::ElectronRecord>> memory;
        std::shared_ptr<const engine::RecordFile> file;
        std::int64_t first = 0;  ///< the first's electron number
        core::extended timeStep = 0;
        bool hits = false;  ///< the engine's records' rows with the hit's columns
        // Rows read from a part file.
        std::shared_ptr<const std::vector<RowCells>> cells;
        // Rows in the file from byte `at`, then their ends.
        std::int64_t at = 0, rowBytes = 0;
    };
    /// Every row of the block, with its line break, in pieces of many rows.
    static void ForEachPiece(const Block& b, const std::function<void(std::string_view)>& put);
    std::vector<Block> blocks_;
    std::int64_t count_ = 0;
    bool hitColumns_ = false;
};

/// The electrons CSV: the header and every record's row, in pieces, in order.
void WriteElectronsCsv(const Electrons& electrons,
                       const std::function<void(std::string_view)>& put);
/// The electrons CSV as one text (small runs and tests).
std::string ElectronsCsv(const Electrons& electrons);

}  // namespace report
