// Loading the charts module: by its path, at once and whole (a symbol it lacks fails the load,
// not a later call), its names kept to itself.
#include "forms/chart_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

#include "core/core.h"
#include "files/files.h"

namespace {

/// The folder this program's file lies in; "." when the kernel does not say.
std::string OwnFolderOrHere() {
    const std::string folder = files::OwnFolder();
    return folder.empty() ? "." : folder;
}

// Set from other files' static initializers (linked_charts.cpp): constant-initialized.
const charts::Module* given = nullptr;
const charts::Module* loaded = nullptr;

std::string& GivenPath() {
    static std::string path;
    return path;
}

[[noreturn]] void CannotLoad(const std::string& path, std::string why) {
    // The loader's message starts with the file's name, which the message has already.
    if (why.rfind(path + ": ", 0) == 0) why.erase(0, path.size() + 2);
    throw core::SystemError("Cannot draw the chart: the charts module " + path +
                            " cannot be loaded (" + why + ")");
}

}  // namespace

std::string ChartsModulePath() {
    return GivenPath().empty() ? OwnFolderOrHere() + "/modules/valtrune-charts.so" : GivenPath();
}

const charts::Module& Charts() {
    if (given) return *given;
    if (loaded) return *loaded;
    const std::string path = ChartsModulePath();
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* error = ::dlerror();
        CannotLoad(path, error ? error : "unknown error");
    }
    using Entry = const charts::Module* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, "valtrune_charts_module"));
    const charts::Module* table = entry ? entry() : nullptr;
    if (!table || table->version != charts::kModuleVersion) {
        ::dlclose(module);
        CannotLoad(path, "it is not this program's build of it");
    }
    // It stays loaded: the charts it made live on in the windows.
    loaded = table;
    return *loaded;
}

void UseCharts(const charts::Module* module, const std::string& path) {
    given = module;
    GivenPath() = path;
}

bool ChartsModuleLoaded() {
    return loaded != nullptr;
}
