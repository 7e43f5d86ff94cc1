// The binding of the module's door (bridge.h) to Python: values in, dicts of texts and numbers
// out; the package (valtrune/__init__.py) makes the arrays and the exceptions of them. The GIL
// is released while the engine works, and taken again only to ask Python whether to go on
// (Ctrl+C, or the progress callable raising).
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>

#include "bridge.h"

namespace py = pybind11;

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// Copies the values, so the setup can be read with the GIL released.
bridge::Setup SetupOf(const Values& values, std::int64_t maxSteps) {
    return {values, maxSteps};
}

/// Asks Python between pieces of work: a signal's handler (Ctrl+C) that raised, or the
/// progress callable's exception, stops the work and is raised once every worker is ended.
class Asker {
  public:
    explicit Asker(py::object progress) : progress_(std::move(progress)) {}
    // Runs while Released has given up the GIL, so it takes the GIL before touching Python and
    // gives it back on return. An exception is kept in error_ and answered with false, not thrown
    // through the engine; Raise throws it later.
    bool operator()(std::int64_t done, std::int64_t total) {
        py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) {
            // The default constructor moves the pending exception out of the interpreter's error
            // indicator, so it must run before any other Python call.
            error_.emplace();
            return false;
        }
        // Signals are tested before this line so that Ctrl+C works without a progress callable
        // too. A repeated count is not reported again: for done = 0, 0, 5 the callable runs twice,
        // the first time because last_ starts at -1.
        if (progress_.is_none() || done == last_) return true;
        last_ = done;
        try {
            progress_(done, total);
        } catch (py::error_already_set& e) {
            error_.emplace(std::move(e));
            return false;
        }
        return true;
    }
    /// Raises what stopped the work.
    [[noreturn]] void Raise() {
        if (error_) throw *error_;
        throw py::error_already_set();
    }

  private:
    py::object progress_;
    std::int64_t last_ = -1;
    std::optional<py::error_already_set> error_;
};

/// Runs `work` with the GIL released, the asker as its check.
template <class Work>
auto Released(Asker& asker, Work work) {
    try {
        // `release` lives inside the try block, so unwinding takes the GIL back before the catch
        // body runs and Raise may throw a Python exception. SetupError and WorkerError are not
        // caught here: they pass on to the translations registered with the module.
        py::gil_scoped_release release;
        return work([&](std::int64_t done, std::int64_t total) { return asker(done, total); });
    } catch (const bridge::Interrupted&) {
        asker.Raise();
    }
}

// A plain std::string would reach Python as a str decoded from UTF-8, which fails on pixels and
// PNG data.
py::bytes Bytes(const std::string& s) {
    return py::bytes(s);
}

}  // namespace

// run, sweep and check_step share one order: the asker and the setup are made first, the work goes
// through Released, and the dict is built after it returns, since making Python objects needs the
// GIL.
PYBIND11_MODULE(_valtrune, m) {
    m.doc() = "The engine's door for the valtrune package: use valtrune, not this module.";
    // Python code catching ValueError or RuntimeError catches these too. Interrupted has no entry
    // because Released replaces it with the exception that stopped the work.
    py::register_exception<bridge::SetupError>(m, "SetupError", PyExc_ValueError);
    py::register_exception<bridge::WorkerError>(m, "WorkerError", PyExc_RuntimeError);

    m.def("keys", [] {
        py::list keys;
        for (const bridge::Key& k : bridge::Keys())
            keys.append(py::make_tuple(k.key, k.defaultText, k.integer, k.name));
        return keys;
    });
    m.def("default_max_steps", &bridge::DefaultMaxSteps);
    m.def("check_value", &bridge::CheckValue);
    m.def("read_setup", [](const py::bytes& text, const std::string& name) {
        // Copied while the GIL is held, because ReadSetup runs without it; the inner scope then
        // ends before the values become a Python list.
        const std::string t = text;
        bridge::Setup s;
        {
            py::gil_scoped_release release;
            s = bridge::ReadSetup(t, name);
        }
        return s.values;
    });
    m.def("warnings", [](const Values& values, std::int64_t maxSteps) {
        return bridge::Warnings(SetupOf(values, maxSteps));
    });
    m.def("run", [](const Values& values, std::int64_t maxSteps, int jobs, bool electrons,
                    bool hitPoints, bool picture, py::object progress) {
        Asker asker(std::move(progress));
        const bridge::Setup setup = SetupOf(values, maxSteps);
        const bridge::RunResult r = Released(asker, [&](const bridge::Check& check) {
            return bridge::Run(setup, jobs, {electrons, hitPoints, picture}, check);
        });
        py::dict d;
        d["emitted"] = r.emitted;
        d["on_plates"] = r.onPlates;
        d["stopped"] = r.stopped;
        d["given_up"] = r.givenUp;
        d["error"] = r.error;
        d["table"] = r.table;
        d["summary"] = r.summary;
        d["csv"] = Bytes(r.csv);
        d["has_electrons"] = r.hasElectrons;
        d["electrons_csv"] = Bytes(r.electronsCsv);
        if (r.hasPicture) {
            // Height comes first, as the shape of an array stored row by row: 800 wide and 500
            // high gives (500, 800), with 500 * 800 * 3 = 1,200,000 bytes in picture_rgb.
            d["picture_size"] = py::make_tuple(r.height, r.width);
            d["picture_rgb"] = Bytes(r.rgb);
            d["png"] = Bytes(r.png);
        } else {
            // picture_rgb and png are left out in this case, so test picture_size for None before
            // reading them.
            d["picture_size"] = py::none();
        }
        return d;
    });
    m.def(
        "sweep",
        [](const Values& values, std::int64_t maxSteps,
           const std::vector<std::tuple<std::string, std::vector<std::string>, std::string>>& axes,
           int jobs, py::object progress) {
            Asker asker(std::move(progress));
            const bridge::Setup setup = SetupOf(values, maxSteps);
            std::vector<bridge::Axis> list;
            for (const auto& [key, texts, range] : axes)
                list.push_back({key, texts, range});
            const bridge::SweepResult r = Released(asker, [&](const bridge::Check& check) {
                return bridge::Sweep(setup, list, jobs, check);
            });
            py::dict d;
            d["table"] = r.table;
            // Bytes here, while run gives its summary as a str: this one is a file's contents,
            // that one a line of text.
            d["summary"] = Bytes(r.summary);
            d["csv"] = Bytes(r.csv);
            d["errors"] = r.errors;
            d["failures"] = r.failures;
            d["warnings"] = r.warnings;
            return d;
        });
    m.def("check_step",
          [](const Values& values, std::int64_t maxSteps, int jobs, py::object progress) {
              Asker asker(std::move(progress));
              const bridge::Setup setup = SetupOf(values, maxSteps);
              const bridge::StepResult r = Released(asker, [&](const bridge::Check& check) {
                  return bridge::CheckStep(setup, jobs, check);
              });
              py::dict d;
              d["steps"] = r.steps;
              d["report"] = r.report;
              d["csv"] = Bytes(r.csv);
              d["failed"] = r.failed;
              return d;
          });
    m.def("set_worker_program", &bridge::SetWorkerProgram);
    m.def("version", &bridge::Version);
    m.def("processors", &bridge::Processors);
}
