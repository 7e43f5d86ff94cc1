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

/// The line itself: shown on a terminal always, elsewhere only when asked for; drawn at most a
/// few times a second on a terminal (a line a second when plain) unless forced, and cleared off
/// a terminal before anything else is said.
class ProgressLine {
  public:
    explicit ProgressLine(bool plain) : terminal_(isatty(2) != 0), shown_(terminal_ || plain) {}
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    bool Shown() const { return shown_; }
    bool Terminal() const { return terminal_; }
    bool Drawn() const { return drawn_; }
    /// Whether a line is due now (the first at once); if so, it is counted as drawn now.
    bool Due(bool force = false) {
        if (!shown_) return false;
        const auto now = std::chrono::steady_clock::now();
        if (drawn_ && !force &&
            now - drawnAt_ <
                (terminal_ ? std::chrono::milliseconds(250) : std::chrono::milliseconds(1000)))
            return false;
        drawnAt_ = now;
        return true;
    }
    void Draw(const std::string& line) {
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
    /// ", R electrons a second, about S s left" for `flown` of `electrons` in `seconds`, or ""
    /// before there is a rate to tell.
    static std::string RateText(std::int64_t flown, std::int64_t electrons, double seconds) {
        if (seconds <= 0.1 || flown <= 0) return "";
        const double rate = static_cast<double>(flown) / seconds;
        char rest[96];
        std::snprintf(rest, sizeof rest, ", %.0f electrons a second, about %.0f s left", rate,
                      static_cast<double>(electrons - flown) / rate);
        return rest;
    }

  private:
    bool terminal_, shown_, drawn_ = false;
    std::chrono::steady_clock::time_point drawnAt_;
};

class StudyProgress {
  public:
    /// `what` begins the line ("sweep"), `unit` names what it counts besides electrons ("cases").
    StudyProgress(std::string what, std::string unit, bool plain)
        : what_(std::move(what)), unit_(std::move(unit)), line_(plain) {}
    bool Terminal() const { return line_.Terminal(); }

    /// `done` of `all` cases ended, `flown` of `electrons` electrons flown. The first report is
    /// drawn at once, the last (all ended) always.
    void Show(std::size_t done, std::size_t all, std::int64_t flown, std::int64_t electrons) {
        if (!line_.Due(done >= all)) return;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        line_.Draw(what_ + ": " + std::to_string(done) + " of " + std::to_string(all) + " " +
                   unit_ + " done, " + std::to_string(flown) + " of " + std::to_string(electrons) +
                   " electrons" + ProgressLine::RateText(flown, electrons, seconds));
    }
    /// Takes the line off a terminal, before anything else is said.
    void Clear() { line_.Clear(); }

  private:
    std::string what_, unit_;
    ProgressLine line_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace cli
