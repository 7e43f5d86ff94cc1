// The message of the error a piece of code raises.
#pragma once

#include <string>

/// The message of the `Error` that `body` raises, or "" when it raises none.
template <typename Error, typename F>
std::string RaisedMessage(F&& body) {
    try {
        body();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}
