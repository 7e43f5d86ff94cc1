// Every electron's record: a run that is asked to keeps, for each electron it emits, what it
// drew, where it started, the steps it took, and where and how its flight ended. A compact
// fixed-size record (96 bytes). A run keeps at most a stated number of records in memory;
// beyond, the earlier ones go in blocks to an unlinked temporary file, so that a run's memory
// does not grow with its electron count. Plain C++, no Qt, not thread-safe, like the rest of
// the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/failure.h"
#include "engine/engine.h"
#include "engine/integrator.h"
#include "engine/run.h"

namespace engine {

/// One electron's record, 96 bytes. Positions and velocities are the engine's doubles, exactly.
struct ElectronRecord {
    TVec2 start;                           ///< m, where it was emitted
    TVec2 end;                             ///< m, where its flight ended
    TVec2 endVel;                          ///< m/s, its velocity there
    TVec2 hitPos;                          ///< m, where a landed path entered the line's band
    double hitTime = 0;                    ///< s from its emission to the hit
    double hitEnergy = 0;                  ///< eV, its kinetic energy at the hit
    std::int64_t steps = 0;                ///< the steps it took
    std::uint32_t line = kNoLine;          ///< the plate line it ended on, or kNoLine
    std::uint32_t angleIndex : 10 = 0;     ///< the emission angle drawn, 0 ... 999
    std::uint32_t directionIndex : 9 = 0;  ///< the direction drawn, 0 ... 499
    std::uint32_t fateCode : 2 = 0;        ///< how it ended: a Fate
    std::uint32_t inRing : 1 = 0;          ///< ended between the collectors' start and end radius
    std::uint32_t ended : 1 = 0;           ///< its flight has ended (not for the one in flight)
    std::uint32_t hasHit : 1 = 0;          ///< it landed and the hit was found
    static constexpr std::uint32_t kNoLine = UINT32_MAX;

    Fate fate() const { return static_cast<Fate>(fateCode); }
};

/// A file that records, or their rows, are written to: an unlinked temporary file (gone with
/// its last handle), or one a worker process is given. What is appended goes to its end.
/// Raises core::SystemError, saying why, when it cannot be made, written or read.
class RecordFile {
  public:
    /// A new, empty, unlinked file in $TMPDIR (or /tmp).
    static std::shared_ptr<RecordFile> Make();
    /// The open file `fd`; closed with this.
    explicit RecordFile(int fd);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    int Fd() const { return fd_; }
    /// Its size in bytes.
    std::int64_t Size() const;
    void Append(const void* bytes, std::size_t n);
    /// Reads `n` bytes from byte `at`.
    void Read(std::int64_t at, void* out, std::size_t n) const;

  private:
    int fd_;
};

/// Records kept in memory before a run moves them to its file: 1,048,576 (96 MiB).
inline constexpr std::size_t kRecordsInMemory = std::size_t{1} << 20;

/// Where a run's records go when they leave memory, instead of a file: a batch of `n`
/// records of electrons from `first` on.
using RecordSink =
    std::function<void(const ElectronRecord* batch, std::size_t n, std::int64_t first)>;

/// The records of the current run (or the last one), while `keep` is on.
struct Records {
    bool keep = false;                          ///< whether runs keep records; off by default
    std::int64_t first = 0;                     ///< the run's electron number of the first record
    extended timeStep = 0;                      ///< s, the run's time step when it started
    Integrator integrator = Integrator::Model;  ///< the run's integrator when it started
    /// Whether the rows carry the hit's columns with the model's integrator too.
    bool hitColumns = false;
    /// Records kept in memory at most; when `list` is full its records go to `file`.
    std::size_t inMemory = kRecordsInMemory;
    /// Where records that leave memory go; when empty, to `file`, which a run makes when it
    /// first needs one.
    RecordSink sink;
    std::shared_ptr<RecordFile> file;  ///< where the run's earlier records are, or null
    std::int64_t onFile = 0;           ///< the run's records out of memory, before `list`
    /// The records after those on file; the last may be the electron in flight.
    std::vector<ElectronRecord> list;
    /// Why the run's records could not all be kept (none when they were): after a failure a
    /// run keeps no more.
    core::Failure failure;

    /// Whether the run's rows carry the hit's columns: always but for the model's integrator.
    bool HitColumns() const { return hitColumns || integrator != Integrator::Model; }
    /// The run's records.
    std::int64_t Count() const { return onFile + static_cast<std::int64_t>(list.size()); }
    /// Moves the records in memory to the sink, or to the file (made when there is none).
    /// Raises core::SystemError when they cannot be written.
    void MoveOut();
    /// Records `index` ... `index + n - 1` of the run, from the file or memory (not for a run
    /// with a sink).
    void Read(std::int64_t index, ElectronRecord* out, std::size_t n) const;
};
inline Records records;

/// Starts the records of a run of `count` electrons from electron `first`.
void StartRecords(std::int64_t first, std::int64_t count);
/// The electron just emitted, from the random seed before its draws.
void RecordEmission(std::uint32_t seedBefore);
/// The electron in flight ended so, after `steps` steps, on `line` (-1 for none).
void RecordEnd(Fate fate, std::int64_t line, std::int64_t steps);

}  // namespace engine
