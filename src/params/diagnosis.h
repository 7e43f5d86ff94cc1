// What a setup means beyond its numbers: the known cause of an arithmetic error that a run or
// an Accept raised, and the warnings for a setup that runs but cannot mean what the user
// wants. The model accepts every such setup and raises what it raises; these texts only say
// why, naming each parameter by its parameter file key and its grid row label. Plain C++: the
// command line and the results window share them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "params/params.h"

namespace params {

/// Every read row's value as Accept stores it (the text over the row's divisor), by row; a
/// heading row, or a row whose text does not convert, holds none.
using Values = std::array<std::optional<extended>, kRowCount>;

/// The values of texts written with `separator`; unlike Accept, a negative emission energy is
/// a value like any other.
Values ValuesOf(const Texts& texts, char separator);
/// The values the simulation holds now.
Values CurrentValues();

/// Why an arithmetic error whose message ends in `message`'s last part ("Floating point
/// division by zero" or "Invalid floating point operation") arose from these values, when it
/// is one of the model's known causes: no plate pairs, equal or zero radii, radii of opposite
/// signs, the electron in flight at the centre (when `electronAt` is given), a negative
/// emission energy. "" when none of them raises that error. Numbers are written with
/// `separator`.
std::string ErrorCause(const Values& values, std::string_view message,
                       const std::optional<engine::TVec2>& electronAt, char separator);
/// `message`, and its cause when ErrorCause finds one: "message; cause: ...".
std::string WithCause(const std::string& message, const Values& values,
                      const std::optional<engine::TVec2>& electronAt = std::nullopt,
                      char separator = '.');

/// One line for each thing a run of these values will do that the user cannot mean: a time
/// step of 0 or below, a negative electron count, a sensitivity of 0 or below, a collectors'
/// start radius not below their end radius. `stepLimit` is the flights' step limit (0: none),
/// for what an endless flight comes to. Numbers are written with `separator`. Empty when
/// there is nothing to warn of.
std::vector<std::string> SetupWarnings(const Values& values, std::int64_t stepLimit,
                                       char separator = '.');

}  // namespace params
