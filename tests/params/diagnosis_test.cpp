// The known causes of arithmetic errors and the warnings for setups that run to no purpose:
// each a table of setups. Every cause is checked against the error the model really raises
// for its setup, so a cause is never given for an error its setup does not raise.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "engine/run.h"
#include "params/diagnosis.h"

namespace {

using params::Texts;

/// The default texts (with a point) with some keys changed.
Texts TextsWith(const std::vector<std::pair<const char*, const char*>>& changed) {
    // Each setup starts from a fresh set of defaults, so a case lists only the keys that differ.
    // The changed texts need a decimal point as well, since the tests read them with '.'.
    Texts texts = params::DefaultTexts('.');
    for (const auto& [key, text] : changed)
        texts[params::RowOfKey(key)] = text;
    return texts;
}

/// What the model raises for the setup: Accept's error, or the error of a run of one
/// electron; "" when neither raises.
std::string Raised(const Texts& texts) {
    // The engine keeps its state between calls, so without the reset an error could come from the
    // setup of an earlier case.
    engine::ResetState();
    try {
        // May raise by itself, as the comment above says; then no electron is flown and that error
        // is the result.
        params::Accept(texts, '.');
        // Set after Accept, so that one electron is flown whatever number the setup's electrons
        // row gives.
        engine::electronCount = 1;
        engine::RunObserver none;
        engine::RunElectrons(none, engine::WholeRun(), 1000);
    } catch (const core::MathError& e) {
        // Only arithmetic errors become a result. An exception of another type leaves the function
        // and fails the test that called it.
        return e.what();
    }
    return "";
}

// These two texts are used in both directions: as what the model must raise, and as the message
// from which ErrorCause starts. A nonzero number over 0 gives the first; 0 / 0, or the logarithm
// or square root of a negative number, gives the second.
const char* const kDivide = "Floating point division by zero";
const char* const kInvalid = "Invalid floating point operation";

struct CauseCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> changed;
    // Compared with the model's own error and then passed to ErrorCause, so a row cannot claim a
    // cause for an error that its setup does not raise.
    const char* raises;
    const char* cause;
};

TEST(ErrorCause, NamesTheModelsKnownCauses) {
    // The emitter radius is 25 by default, so an accelerator radius of 25 makes the logarithm
    // ln(25 / 25) = 0. With the default voltage this is a division by zero; with voltage 0 it
    // becomes 0 / 0, an invalid operation, yet the cause is the same. With -50 the ratio is -2,
    // which has no real logarithm. The text "25.0" is reported as 25, because the cause writes the
    // converted number and not the text.
    const CauseCase cases[] = {
        {"no plate pairs",
         {{"plate_pairs", "0"}},
         kDivide,
         "plate_pairs (\"collectors/deflectors count [pcs]\") is 0: the angle between plate "
         "lines, pi / 0, divides by zero"},
        {"equal radii",
         {{"accelerator_radius_mm", "25"}},
         kDivide,
         "emitter_radius_mm (\"emitter radius [mm]\") and accelerator_radius_mm (\"accelerator "
         "radius [mm]\") are equal (25): the radial field divides by the logarithm of their "
         "ratio, ln 1 = 0"},
        {"equal radii without acceleration voltage",
         {{"accelerator_radius_mm", "25.0"}, {"acceleration_voltage_v", "0"}},
         kInvalid,
         "emitter_radius_mm (\"emitter radius [mm]\") and accelerator_radius_mm (\"accelerator "
         "radius [mm]\") are equal (25): the radial field divides by the logarithm of their "
         "ratio, ln 1 = 0"},
        {"emitter radius 0",
         {{"emitter_radius_mm", "0"}},
         kDivide,
         "emitter_radius_mm (\"emitter radius [mm]\") is 0: the radial field's ratio of the "
         "radii, or its logarithm, divides by zero"},
        {"emitter radius 0, accelerator inside it",
         {{"emitter_radius_mm", "0"}, {"accelerator_radius_mm", "-50"}},
         kDivide,
         "emitter_radius_mm (\"emitter radius [mm]\") is 0: the radial field's ratio of the "
         "radii, or its logarithm, divides by zero"},
        {"accelerator radius 0",
         {{"accelerator_radius_mm", "0"}},
         kDivide,
         "accelerator_radius_mm (\"accelerator radius [mm]\") is 0: the radial field's ratio "
         "of the radii, or its logarithm, divides by zero"},
        {"both radii 0",
         {{"emitter_radius_mm", "0"}, {"accelerator_radius_mm", "0"}},
         kInvalid,
         "emitter_radius_mm (\"emitter radius [mm]\") and accelerator_radius_mm (\"accelerator "
         "radius [mm]\") are both 0: the radial field's ratio of the radii is 0 / 0"},
        {"radii of opposite signs",
         {{"accelerator_radius_mm", "-50"}},
         kInvalid,
         "emitter_radius_mm (\"emitter radius [mm]\") and accelerator_radius_mm (\"accelerator "
         "radius [mm]\") have opposite signs (25 and -50): the radial field takes the "
         "logarithm of their negative ratio"},
        {"negative emission energy",
         {{"emission_energy_ev", "-0.5"}},
         kInvalid,
         "emission_energy_ev (\"emission energy [eV]\") is negative (-0.5): the emission speed "
         "is the square root of a negative number"},
    };
    for (const CauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Texts texts = TextsWith(c.changed);
        // Runs the model first: if it stops raising this error, the case fails here, even though
        // the cause text may still match.
        EXPECT_EQ(Raised(texts), c.raises) << "the model's own error";
        const params::Values values = params::ValuesOf(texts, '.');
        // No electron position is given, so the cause has to come from the setup values alone.
        EXPECT_EQ(params::ErrorCause(values, c.raises, std::nullopt, '.'), c.cause);
        // The message as the command line has it, after the file's name, finds it too.
        EXPECT_EQ(params::WithCause(std::string("\"setup.txt\": ") + c.raises, values),
                  std::string("\"setup.txt\": ") + c.raises + "; cause: " + c.cause);
    }
}

TEST(ErrorCause, GivesNoCauseThatDoesNotRaiseTheError) {
    // Most rows pair a faulty setup with an error of the other kind. With plate_pairs 0, for
    // example, the model divides by zero, so asking about an invalid operation must give no cause.
    // The text "many" yields no number to judge, so that row gives none either, although its key
    // and message would fit.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> changed;
        const char* message;
    } cases[] = {
        {"the defaults", {}, kDivide},
        {"no plate pairs, but an invalid operation", {{"plate_pairs", "0"}}, kInvalid},
        {"opposite radii, but a division by zero", {{"accelerator_radius_mm", "-50"}}, kDivide},
        {"one radius 0, but an invalid operation", {{"emitter_radius_mm", "0"}}, kInvalid},
        {"negative energy, but a division by zero", {{"emission_energy_ev", "-1"}}, kDivide},
        {"an overflow has no known cause", {{"plate_pairs", "0"}}, "Floating point overflow"},
        {"not an arithmetic error", {{"plate_pairs", "0"}}, "Cannot read \"x\""},
        {"a row that does not convert", {{"plate_pairs", "many"}}, kDivide},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const params::Values values = params::ValuesOf(TextsWith(c.changed), '.');
        EXPECT_EQ(params::ErrorCause(values, c.message, std::nullopt, '.'), "");
        // Without a cause the message comes back exactly as it was, with no empty "; cause: " at
        // its end.
        EXPECT_EQ(params::WithCause(c.message, values), c.message);
    }
}

TEST(ErrorCause, AnElectronAtTheCentreWhenItsPlaceIsKnown) {
    // The default setup has no cause of its own, as the last check here shows, so a cause found
    // below comes from the electron's position.
    const params::Values values = params::ValuesOf(params::DefaultTexts('.'), '.');
    const std::string centre =
        "the electron in flight is at the centre, where the radial field divides by its radius 0";
    EXPECT_EQ(params::ErrorCause(values, kDivide, engine::TVec2{0, 0}, '.'), centre);
    // Negative zero counts as the centre too, and the position explains both kinds of error.
    EXPECT_EQ(params::ErrorCause(values, kInvalid, engine::TVec2{-0.0, 0}, '.'), centre);
    // Only a position of exactly 0 counts: 1e-300 is tiny but is still a radius that can be
    // divided by.
    EXPECT_EQ(params::ErrorCause(values, kDivide, engine::TVec2{0, 1e-300}, '.'), "");
    EXPECT_EQ(params::ErrorCause(values, kDivide, std::nullopt, '.'), "");
}

TEST(ErrorCause, TheSimulationsValuesAndTheSeparator) {
    engine::ResetState();
    // Accept must take this setup without raising, since nothing here catches an error; the test
    // needs only the accepted values, and no electron is run.
    params::Accept(TextsWith({{"accelerator_radius_mm", "-12.5"}}), '.');
    // Takes the values from the simulation and not from texts. The separator given here affects
    // only the writing: the radius was read as "-12.5" with a point and appears as "-12,5".
    EXPECT_EQ(params::ErrorCause(params::CurrentValues(), kInvalid, std::nullopt, ','),
              "emitter_radius_mm (\"emitter radius [mm]\") and accelerator_radius_mm "
              "(\"accelerator radius [mm]\") have opposite signs (25 and -12,5): the radial "
              "field takes the logarithm of their negative ratio");
    // Leaves no accepted radius of -12.5 behind for tests that run later in the same process.
    engine::ResetState();
}

struct WarningCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> changed;
    // 0 means no limit. The warnings then say that a flight goes on until STOP, where otherwise
    // they name the number of steps.
    std::int64_t stepLimit;
    // The complete list in the expected order; empty when the setup must give no warning.
    std::vector<std::string> warnings;
};

TEST(SetupWarnings, OneLineForEachSetupThatRunsToNoPurpose) {
    const std::string step = "time_step_ns (\"time step (ds=v*dt) [ns]\")";
    const std::string sensitivity = "sensitivity_rad (\"sensitivity [rad]\")";
    // Starts after the key, which each case puts in front. It holds the numbers 48 and 27, so the
    // case with two equal radii spells out its own text.
    const std::string ring =
        "(\"collectors start radius [mm]\") is 48, not below collectors_end_radius_mm "
        "(\"collectors end radius [mm]\"), 27: the ring of plates is empty, so there is no "
        "deflection field";
    // The limits differ from row to row. Zero electrons give no warning, but -5 does. For the time
    // step and the sensitivity both zero and negative values warn, with different words, and "-0"
    // counts as zero. The ring needs its start strictly below its end, so 30 and 30 is as empty as
    // 48 and 27. In the last case the negative time step does not mention the step limit, while
    // the sensitivity line names its 7 steps.
    const WarningCase cases[] = {
        {"the defaults", {}, 100, {}},
        {"no electrons is no warning", {{"electrons", "0"}}, 100, {}},
        {"a zero time step, with a step limit",
         {{"time_step_ns", "0"}},
         100,
         {step + " is 0: no electron moves; one emitted off a plate line's angle never lands, "
                 "and every such flight is given up after 100 steps"}},
        {"a zero time step, without a step limit",
         {{"time_step_ns", "-0"}},
         0,
         {step + " is 0: no electron moves; one emitted off a plate line's angle never lands, "
                 "and the first such flight goes on until STOP"}},
        {"a negative time step",
         {{"time_step_ns", "-0.08"}},
         100,
         {step + " is negative (-0.08): the motion runs backwards in time"}},
        {"a negative electron count",
         {{"electrons", "-5"}},
         100,
         {"electrons (\"# of emmited electrons\") is negative (-5): no electron is emitted"}},
        {"a zero sensitivity",
         {{"sensitivity_rad", "0"}},
         2500,
         {sensitivity + " is 0: no electron can land on a plate, so every flight is given up "
                        "after 2500 steps"}},
        {"a negative sensitivity, without a step limit",
         {{"sensitivity_rad", "-0.01"}},
         0,
         {sensitivity + " is negative (-0.01): no electron can land on a plate, so the first "
                        "flight goes on until STOP"}},
        {"a reversed ring",
         {{"collectors_start_radius_mm", "48"}, {"collectors_end_radius_mm", "27"}},
         100,
         {"collectors_start_radius_mm " + ring}},
        {"an empty ring",
         {{"collectors_start_radius_mm", "30"}, {"collectors_end_radius_mm", "30"}},
         100,
         {"collectors_start_radius_mm (\"collectors start radius [mm]\") is 30, not below "
          "collectors_end_radius_mm (\"collectors end radius [mm]\"), 30: the ring of plates "
          "is empty, so there is no deflection field"}},
        {"all of them, in row order",
         {{"collectors_start_radius_mm", "48"},
          {"collectors_end_radius_mm", "27"},
          {"time_step_ns", "-0.08"},
          {"electrons", "-5"},
          {"sensitivity_rad", "0"}},
         7,
         {"collectors_start_radius_mm " + ring,
          step + " is negative (-0.08): the motion runs backwards in time",
          "electrons (\"# of emmited electrons\") is negative (-5): no electron is emitted",
          sensitivity + " is 0: no electron can land on a plate, so every flight is given up "
                        "after 7 steps"}},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares whole lists, so a missing, extra or misplaced line fails as well as a wrong
        // word. The warnings come from the values and the limit alone; no electron is run here.
        EXPECT_EQ(params::SetupWarnings(params::ValuesOf(TextsWith(c.changed), '.'), c.stepLimit),
                  c.warnings);
    }
}

}  // namespace
