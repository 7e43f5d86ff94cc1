// The check of the time step: a setup run at its time step, at half of it and at a quarter,
// with the same emissions, and what changes between them, line by line and electron by
// electron. Plain C++, no Qt.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "files/part.h"

namespace parts {

/// The three setups: the time step as given, halved and quartered (written as a parameter
/// file writes numbers), everything else alike but that the records carry the hit's columns
/// (the hit energy is compared too). Raises what Accept raises for a time step
/// that does not convert.
std::array<Setup, 3> StepCheckSetups(const Setup& setup);

/// What the three runs (each with every electron's record) give.
struct StepCheck {
    std::array<std::string, 3> steps;  ///< the time steps' texts, ns
    std::array<Part, 3> runs;
};

/// One run against the next finer one: the electrons compared, those landed in either run,
/// of these those that end on the same plate line in both, the others (number, line before,
/// line after; -1: none, not landed), and the largest and the mean change of the final energy
/// of the electrons landed in both. An electron landed in neither run is not on any line: it
/// is neither the same nor moved.
struct StepChange {
    std::int64_t compared = 0, landed = 0, same = 0;
    struct Move {
        std::int64_t electron, from, to;
    };
    std::vector<Move> moved;
    std::int64_t largestElectron = -1;
    core::extended largest = 0, largestRelative = 0;
    std::int64_t landedInBoth = 0;
    core::extended meanChange = 0;  ///< eV, the mean of the changes' sizes
};
/// Run `coarse` against run `coarse + 1`.
StepChange CompareSteps(const StepCheck& check, int coarse);
/// The electrons that landed in none of the three runs.
std::int64_t NeverLanded(const StepCheck& check);

/// A quantity of a landed electron the check follows across the three steps.
enum class StepQuantity { FinalEnergy, HitEnergy };

/// How one quantity converges as the step is halved, over the electrons that landed and have
/// it at all three steps: the mean absolute change from dt to dt/2 (`coarse`) and from dt/2
/// to dt/4 (`fine`), the observed order p = log2(coarse / fine), and the value at a step of
/// zero from the mean values at dt/2 and dt/4 (Richardson). What cannot be formed is left out.
struct StepOrder {
    std::int64_t electrons = 0;    ///< landed with the quantity at all three steps
    std::array<double, 3> mean{};  ///< eV, the quantity's mean at each step
    double coarse = 0, fine = 0;   ///< eV
    std::optional<double> order, zero;
};
StepOrder OrderOf(const StepCheck& check, StepQuantity quantity);
/// One line for a window: the integrator, and the final energy's observed order and value at
/// a step of zero ("no order" where there is none).
std::string StepOrderSummary(const StepCheck& check);

/// The report as text: the step limit, the per-line table with the flights given up, the
/// landed electrons that stay and move, those that never landed, the largest energy change,
/// each run's error, then the integrator and, for the final and the hit energy, the changes,
/// the observed order and the value extrapolated to a step of zero (in words where there is
/// none).
std::string StepCheckText(const StepCheck& check);
/// The per-line comparison as CSV: a row per plate line, its electrons and mean final energy
/// at each of the three steps.
std::string StepCheckCsv(const StepCheck& check);
/// Whether any of the three runs ended with an arithmetic error.
bool StepCheckFailed(const StepCheck& check);

}  // namespace parts
