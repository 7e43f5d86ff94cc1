// A study's progress on standard error, as a run's: on a terminal one line rewritten in place a
// few times a second and cleared at the end; elsewhere, with --progress, a plain line a second;
// otherwise nothing. It counts the study's cases (or runs) and its electrons, so that it moves
// while a slow case flies.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace cli {

class StudyProgress {
  public:
    /// `what` begins the line ("sweep"), `unit` names what it counts besides electrons ("cases").
    StudyProgress(std::string what, std::string unit, bool plain)
        : what_(std::move(what)),
          unit_(std::move(unit)),
          terminal_(isatty(2) != 0),
          shown_(terminal_ || plain) {}
    ~StudyProgress() { Clear(); }
    StudyProgress(const StudyProgress&) = delete;
    StudyProgress& operator=(const StudyProgress&) = delete;
    bool Terminal() const { return terminal_; }

    /// `done` of `all` cases ended, `flown` of `electrons` electrons flown. The first report is
    /// drawn at once, the last (all ended) always.
    void Show(std::size_t done, std::size_t all, std::int64_t flown, std::int64_t electrons) {
        if (!shown_) return;
        const auto now = std::chrono::steady_clock::now();
        if (drawn_ && done < all &&
            now - drawnAt_ <
                (terminal_ ? std::chrono::milliseconds(250) : std::chrono::milliseconds(1000)))
            return;
        drawnAt_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        std::string line = what_ + ": " + std::to_string(done) + " of " + std::to_string(all) +
                           " " + unit_ + " done, " + std::to_string(flown) + " of " +
                           std::to_string(electrons) + " electrons";
        if (seconds > 0.1 && flown > 0) {
            const double rate = static_cast<double>(flown) / seconds;
            char rest[96];
            std::snprintf(rest, sizeof rest, ", %.0f electrons a second, about %.0f s left", rate,
                          static_cast<double>(electrons - flown) / rate);
            line += rest;
        }
        std::fprintf(stderr, "%s%s%s", terminal_ ? "\r\033[K" : "", line.c_str(),
                     terminal_ ? "" : "\n");
        std::fflush(stderr);
        drawn_ = true;
    }
    /// Takes the line off a terminal, before anything else is said.
    void Clear() {
        if (terminal_ && drawn_) std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }

  private:
    std::string what_, unit_;
    bool terminal_, shown_, drawn_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now(), drawnAt_;
};

}  // namespace cli
