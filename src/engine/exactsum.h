// An exact sum of non-negative extended numbers: every value added is kept to its last bit,
// so the sum does not depend on the order of addition, and sums of parts of a run add up to
// the whole run's sum bit for bit. Rounded once, to the nearest extended, when it is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/core.h"

namespace engine {

class ExactSum {
  public:
    ExactSum() = default;
    /// The sum of one value (implicit, so that a count can be written with its sum).
    ExactSum(core::extended value) { Add(value); }  // NOLINT(google-explicit-constructor)
    /// Adds a finite value of at least 0 (anything else raises std::invalid_argument).
    void Add(core::extended value);
    void Add(const ExactSum& other);
    ExactSum& operator+=(core::extended value) {
        Add(value);
        return *this;
    }
    ExactSum& operator+=(const ExactSum& other) {
        Add(other);
        return *this;
    }

    /// The sum rounded to the nearest extended, ties to even.
    core::extended Value() const;
    bool IsZero() const { return limbs_.empty(); }

    /// The sum as text that FromText reads back exactly: "0", or the lowest limb's index and
    /// the limbs from the lowest up, in hexadecimal ("-3:1f:0:8").
    std::string ToText() const;
    /// Reads ToText's form; nothing when the text is not one.
    static std::optional<ExactSum> FromText(const std::string& text);

    bool operator==(const ExactSum& other) const = default;

  private:
    /// Adds bits (two limbs: low and high) at limb `limb`.
    void AddAt(std::int64_t limb, std::uint64_t low, std::uint64_t high);
    void Trim();

    // The value is the sum of limbs_[i] * 2^(64 * (low_ + i)); no zero limb at either end.
    std::vector<std::uint64_t> limbs_;
    std::int64_t low_ = 0;
};

}  // namespace engine
