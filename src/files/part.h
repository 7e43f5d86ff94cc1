// Parts of a run: the result of flying a contiguous block of a run's electrons, and the exact
// merge of the parts of a whole run. A worker process returns its part, a cluster's tasks
// write theirs to part files, and the merge of all of them is what the single run gives: the
// counts add, the energy sums are exact, the pixels are a union. Plain C++, no Qt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "core/failure.h"
#include "engine/integrator.h"
#include "engine/run.h"
#include "engine/tally.h"
#include "params/params.h"
#include "report/electrons.h"

namespace parts {

/// A flight still short of a plate after this many steps is given up, unless the user says
/// otherwise: the one default of every study (a run, a sweep, the time step check, on the
/// command line and in the windows). Measured with 1000 electrons a setup, allowed 200,000
/// steps (1,000,000 and 2,000,000 for the slowest): across the deflection voltage 0 ... 20 V,
/// and at 0, 5 and 20 V the acceleration voltage 1 ... 100 V, the emission energy 0.01 ... 5
/// eV, 1 ... 200 plate pairs, the sensitivity 0.001 ... 0.1 rad, other radii and half and a
/// quarter of the time step, the longest landing flight took 57,549 steps (0 V deflection,
/// 2 V acceleration), at the defaults 310; allowed more, none landed after 100,000. The limit
/// leaves 17 times that, 4 times at a quarter of the time step (the step check's finest). A flight
/// that never lands costs about 0.8 s at this limit (some 0.8 microseconds a step): at 0 V
/// deflection, where half the electrons never land, a run of 100 takes some 36 s.
inline constexpr std::int64_t kDefaultMaxSteps = 1000000;

/// The version of the part file format this program reads and writes.
inline constexpr int kPartFormat = 1;

/// The pixels a run plotted on a surface of width x height; pixels outside are not kept.
class PixelMask {
  public:
    PixelMask() = default;
    PixelMask(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    void Set(std::int64_t x, std::int64_t y);
    bool Get(int x, int y) const;
    /// Every pixel of `other` too (the same size).
    void Add(const PixelMask& other);
    std::int64_t Count() const;
    /// Calls f(x, y) for every pixel set, row by row: a word of no pixel costs one test.
    template <typename F>
    void ForEachSet(F f) const {
        for (std::size_t w = 0; w < bits_.size(); ++w)
            for (std::uint64_t word = bits_[w]; word != 0; word &= word - 1) {
                const std::size_t i = w * 64 + static_cast<std::size_t>(__builtin_ctzll(word));
                const std::size_t width = static_cast<std::size_t>(width_);
                f(static_cast<int>(i % width), static_cast<int>(i / width));
            }
    }
    bool operator==(const PixelMask&) const = default;

  private:
    int width_ = 0, height_ = 0;
    std::vector<std::uint64_t> bits_;
};

/// What a run is: the parameters as a parameter file gives them (written with a point), the
/// step limit of a flight, the integrator, and whether the records carry the hit's columns
/// with the model's integrator too.
struct Setup {
    params::Texts texts;
    std::int64_t maxSteps = 0;
    engine::Integrator integrator = engine::Integrator::Model;
    bool hitPoints = false;
    bool operator==(const Setup&) const = default;
};
/// Whether a run of this setup writes the hit's columns: always but for the model's integrator.
inline bool HitColumnsOf(const Setup& setup) {
    return setup.hitPoints || setup.integrator != engine::Integrator::Model;
}

/// The surface a run plots on: its size in pixels and the zoom, in pixels per metre. The plot
/// origin is its middle.
/// The largest side and area of a surface a part file may hold, and the zooms it may plot at:
/// the trajectory window's zoom bar gives 1000 ... 11000 pixels per metre.
inline constexpr std::int64_t kMaxFrameSide = 1 << 15;
inline constexpr std::int64_t kMaxFramePixels = std::int64_t{1} << 24;
inline constexpr std::int64_t kLeastZoom = 1000, kMostZoom = 11000;
struct Frame {
    int width = 0, height = 0;
    int zoom = 0;
    bool operator==(const Frame&) const = default;
};

/// The paths of a run's first electrons as a figure draws them: which to keep, and each
/// electron's path as points in metres. A point is kept where the electron has moved
/// `tolerance` or more from the last point kept, and the last is kept too; a path keeps at
/// most kMaxPathPoints points (then its last replaces the one before). Memory stays below
/// maxPaths * kMaxPathPoints * 16 bytes.
inline constexpr std::int64_t kMaxPathPoints = 4096;
inline constexpr std::int64_t kDefaultMaxPaths = 1000;
inline constexpr std::int64_t kMostPaths = 1000000;
struct PathRequest {
    std::int64_t maxPaths = 0;  ///< the paths of electrons 0 ... maxPaths - 1; 0 keeps none
    double tolerance = 0;       ///< m, above 0
    bool Asked() const { return maxPaths > 0; }
    bool operator==(const PathRequest&) const = default;
};
struct Path {
    std::int64_t electron = 0;  ///< its index in the whole run
    engine::Fate fate = engine::Fate::Error;
    std::int64_t line = -1;  ///< the plate line it landed on, else -1
    double energy = 0;       ///< eV, its kinetic energy at the end
    std::vector<engine::TVec2> points;
    bool operator==(const Path& o) const {
        if (electron != o.electron || fate != o.fate || line != o.line || energy != o.energy ||
            points.size() != o.points.size())
            return false;
        for (std::size_t i = 0; i < points.size(); ++i)
            if (points[i].x != o.points[i].x || points[i].y != o.points[i].y) return false;
        return true;
    }
};
struct Paths {
    PathRequest request;
    std::vector<Path> paths;  ///< in the order of the electrons
    bool operator==(const Paths&) const = default;
};

/// A block of a run's electrons, flown.
struct Part {
    std::string program;  ///< the version of the program that flew it
    Setup setup;
    std::int64_t total = 0;  ///< electrons of the whole run
    engine::RunBlock block;  ///< the electrons this part flew (or was to fly)
    engine::Tally tally;     ///< their landing tally (`changes` is not kept)
    core::Failure error;     ///< the arithmetic error that ended the block; none when none
    Frame frame;             ///< the surface it plotted on
    PixelMask pixels;        ///< the pixels the block plotted (the frame's size)
    /// Whether the part holds every emitted electron's record, and the records in order.
    bool hasElectrons = false;
    report::Electrons electrons;
    /// The paths kept, when they were asked for (request.Asked()).
    Paths paths;
};

/// A part file that cannot be used, or parts that do not make one run: the message names
/// the file and says why.
class PartError : public core::SystemError {
  public:
    using SystemError::SystemError;
};

/// The part as a part file: versioned text lines ending in a checksum of all before it.
std::string WritePart(const Part& part);
/// Reads a part file's text (`name` names it in messages); CRLF line ends read as LF. Raises
/// PartError, naming the line and the rule it breaks, for a file that is not a part file, of
/// another format version, damaged or cut short, and for one whose counts a run of its setup
/// and block could not give: counts that do not add up to the electrons emitted (at most the
/// block's), an energy sum beyond what its electrons can carry, another plate count or
/// electron count than its setup's, a surface or zoom beyond those above.
Part ReadPart(std::string_view text, const std::string& name);

/// A part file's name and what it holds, for the merge.
struct NamedPart {
    std::string name;
    Part part;
};

/// The whole run from its parts, in any order: exactly what the single run gives. A block
/// that ended with an error ends the run there, as in the single run: later blocks count for
/// nothing. Raises PartError, naming the file, for parts of another program version than
/// `program`, of different setups, and for blocks that overlap, leave electrons out, or lie
/// beyond the run.
Part Merge(const std::vector<NamedPart>& parts, const std::string& program);
/// The same for parts that together make `block` of the run (a worker's share of a part).
Part Merge(const std::vector<NamedPart>& parts, const std::string& program, engine::RunBlock block);

/// A block's electrons in messages: "electron 5", "electrons 0 ... 32", "no electrons".
std::string ElectronsText(engine::RunBlock block);

/// The K-th of M contiguous blocks of a run of `total` electrons (K = 0 ... M - 1): electrons
/// floor(K * total / M) up to floor((K + 1) * total / M).
engine::RunBlock BlockOf(std::int64_t k, std::int64_t m, std::int64_t total);

/// The electrons of a run of this setup: its electron count, 0 when that is negative.
/// Raises what Accept raises.
std::int64_t ElectronsOf(const Setup& setup);

}  // namespace parts
