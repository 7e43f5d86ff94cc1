// Where the windows get their charts: the charts module of the program, loaded the first
// time a window shows a chart (or the command line draws one), or the charts a test or bench
// links in.
#pragma once

#include <string>

#include "charts/module.h"

/// The charts module's file: modules/valtrune-charts.so in this program's folder.
std::string ChartsModulePath();

/// The charts: loaded from ChartsModulePath() the first time they are asked for, unless a
/// program has said which to use. Raises a core::SystemError, which says why, when the module
/// cannot be loaded; asked again, it tries again.
const charts::Module& Charts();

/// Uses these charts from now on (null: the module again, from `path` when one is given).
void UseCharts(const charts::Module* module, const std::string& path = "");

/// Whether the charts module has been loaded into this process.
bool ChartsModuleLoaded();
