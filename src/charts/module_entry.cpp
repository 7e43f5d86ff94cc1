// The charts module's one entry, which the windows program looks up by name once loaded.
#include "charts/module.h"

extern "C" __attribute__((visibility("default"))) const charts::Module* valtrune_charts_module() {
    return &charts::LinkedModule();
}
