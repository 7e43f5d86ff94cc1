// The charts' data of runs and sweeps, and the charts' members that take them.
#include "charts/from_run.h"

#include "charts/landing_chart.h"
#include "charts/sweep_chart.h"
#include "core/core.h"
#include "core/echo.h"
#include "engine/integrator.h"
#include "numtext/numtext.h"
#include "params/params.h"

namespace charts {

namespace {

/// A swept value's number; an integrator is drawn at its place in the list of integrators.
double ValueOf(bool named, const std::string& text) {
    if (named) {
        engine::Integrator integrator = engine::Integrator::Model;
        if (!engine::IntegratorOf(text, integrator))
            throw core::SystemError("the swept value \"" + core::Echo(text) +
                                    "\" is not an integrator");
        return static_cast<double>(integrator);
    }
    try {
        return static_cast<double>(numtext::TextToReal(text, '.'));
    } catch (const core::ConvertError& e) {
        throw core::SystemError("the swept value \"" + core::Echo(text) +
                                "\" is not a number: " + e.what());
    }
}

}  // namespace

Landings LandingsOf(const engine::Tally& tally) {
    Landings landings;
    landings.plates = tally.plates;
    landings.lines.reserve(tally.lines.size());
    for (const auto& [line, count] : tally.lines)
        landings.lines.emplace_back(line, count.electrons);
    return landings;
}

std::vector<SweptParameter> ParametersOf(const std::vector<parts::SweepAxis>& axes) {
    std::vector<SweptParameter> parameters;
    for (const parts::SweepAxis& axis : axes) {
        SweptParameter p;
        p.label = parts::AxisLabel(axis);
        p.values = axis.values;
        p.names = axis.row == parts::kIntegratorAxis;
        p.integer = !p.names && params::kRows[axis.row].integer != nullptr;
        // Only the first parameter's values are drawn at their numbers.
        if (parameters.empty())
            for (const std::string& v : axis.values)
                p.numbers.push_back(ValueOf(p.names, v));
        parameters.push_back(std::move(p));
    }
    return parameters;
}

bool PointOf(const SweptParameter& first, const parts::SweepCase& c,
             const parts::CaseResult& result, SweepPoint& point) {
    if (!result.ran || !result.error.empty() || result.run.tally.emitted == 0) return false;
    const parts::CaseCounts n = parts::CountsOf(result.run.tally);
    point.values = c.values;
    point.x = ValueOf(first.names, c.values.front());
    point.emitted = n.emitted;
    point.collectors = n.collectors;
    point.deflectors = n.deflectors;
    point.inRing = n.inRing;
    return true;
}

SweepData SweepDataOf(const parts::Sweep& sweep) {
    SweepData data;
    data.parameters = ParametersOf(sweep.axes);
    for (std::size_t i = 0; i < sweep.cases.size(); ++i) {
        SweepPoint point;
        if (PointOf(data.parameters.front(), sweep.cases[i], sweep.results[i], point))
            data.points.push_back(std::move(point));
    }
    return data;
}

// The members of the charts that take the program's own types: they reach the rest through
// the charts' virtual members.

void LandingChart::Follow(const engine::Tally& tally) {
    Follow(LandingsOf(tally));
}

void SweepChart::Add(const parts::SweepCase& c, const parts::CaseResult& result) {
    SweepPoint point;
    if (PointOf(parameters_.front(), c, result, point)) Add(point);
}

}  // namespace charts
