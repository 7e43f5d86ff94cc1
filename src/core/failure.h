// A failure carried as a value: what a study keeps of a case, a block or a worker that went
// wrong, so that the study can go on. It keeps what kind of failure it is and where it
// happened; its text is made only where it is printed, and is the message the exception
// that raised it would have given.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "core/core.h"

namespace core {

struct Failure {
    enum class Kind {
        None,    ///< nothing failed
        System,  ///< an error of the system: a setup refused, a file not written ...
        File,    ///< a file that cannot be read: `where` names it, `line` the line
        Math,    ///< an arithmetic fault of the run: `math` says which
        Worker,  ///< a worker process that died or gave nothing usable
    };
    Kind kind = Kind::None;
    std::string message;    ///< why, without the place (for Math, the fault's message)
    std::string where;      ///< the file (File) or what failed (System, Worker); "" when none
    std::int64_t line = 0;  ///< the line of the file (File)
    MathError::Kind math = MathError::Kind::Invalid;  ///< the fault (Math)

    /// Whether nothing failed.
    bool empty() const { return kind == Kind::None; }
    bool operator==(const Failure&) const = default;

    /// The text a message shows: "WHERE: MESSAGE", for a file "\"FILE\", line N: MESSAGE".
    std::string Text() const {
        if (kind == Kind::File)
            return "\"" + where + "\", line " + std::to_string(line) + ": " + message;
        return where.empty() ? message : where + ": " + message;
    }

    static Failure OfMath(MathError::Kind k) {
        return {Kind::Math, MathError::MessageOf(k), "", 0, k};
    }
    /// The arithmetic fault whose message is `text`; none when it is no such message.
    static Failure OfMathText(std::string_view text) {
        for (MathError::Kind k :
             {MathError::Kind::DivideByZero, MathError::Kind::Invalid, MathError::Kind::Overflow})
            if (text == MathError::MessageOf(k)) return OfMath(k);
        return {};
    }
    static Failure OfSystem(std::string why, std::string where = {}) {
        return {Kind::System, std::move(why), std::move(where), 0, MathError::Kind::Invalid};
    }
    static Failure OfFile(std::string file, std::int64_t line, std::string why) {
        return {Kind::File, std::move(why), std::move(file), line, MathError::Kind::Invalid};
    }
    static Failure OfWorker(std::string why, std::string where = {}) {
        return {Kind::Worker, std::move(why), std::move(where), 0, MathError::Kind::Invalid};
    }
    /// What an exception caught says: an arithmetic fault keeps its kind.
    static Failure Of(const std::exception& e) {
        if (const auto* m = dynamic_cast<const MathError*>(&e)) return OfMath(m->kind());
        return OfSystem(e.what());
    }
};

}  // namespace core
