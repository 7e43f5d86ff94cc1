// Linked into a program, makes the windows use the charts linked in with it.
#include "charts/module.h"
#include "forms/chart_module.h"

namespace {

[[maybe_unused]] const bool linked = (UseCharts(&charts::LinkedModule()), true);

}  // namespace
