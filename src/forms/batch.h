// One run without windows on screen: the trajectory window is made but never shown, and the
// run is the one COMP starts, from the state the program starts with.
#pragma once

#include <QImage>

#include <cstdint>
#include <string>

#include "params/params.h"

struct BatchOutcome {
    QImage picture;     ///< the trajectory window's drawing: electrodes and paths
    std::string error;  ///< the arithmetic error that ended the run; empty when none
};

/// Accepts the texts (written with a point) as Accept would, then runs as COMP does, in a
/// trajectory window of its stored size that is never shown; a flight still short of a plate
/// after `stepLimit` steps is given up (0: no limit). Call it with no window open and the
/// engine at its start values, as a fresh process has them. Raises what Accept raises.
BatchOutcome RunBatch(const params::Texts& pointTexts, std::int64_t stepLimit);
