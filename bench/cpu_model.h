// The processor a bench's figures were taken on, as /proc/cpuinfo names it.
#pragma once

#include <fstream>
#include <string>

inline std::string CpuModel() {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown";
}
