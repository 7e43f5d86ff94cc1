// Preloaded into the window tests, this makes the Qt found at run time report a version other
// than the one the program was built against: the pump must then make the stock pass.
extern "C" const char* qVersion() noexcept {
    return "6.0.0";
}
