// The system's errors. Every failure the program reports is one of these exceptions; the
// windows' event guard catches the common base and shows its message in the error box.
#pragma once

#include <stdexcept>
#include <string>

namespace engine {

/// Base of every error the system raises on purpose.
class SystemError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// An arithmetic fault: division by zero, an invalid operation or an overflow.
class MathError : public SystemError {
  public:
    enum class Kind { DivideByZero, Invalid, Overflow };
    explicit MathError(Kind kind) : SystemError(MessageOf(kind)), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

    static const char* MessageOf(Kind kind) noexcept {
        switch (kind) {
            case Kind::DivideByZero:
                return "Floating point division by zero";
            case Kind::Invalid:
                return "Invalid floating point operation";
            case Kind::Overflow:
                return "Floating point overflow";
        }
        return "Invalid floating point operation";
    }

  private:
    Kind kind_;
};

/// A text that does not convert to a number.
class ConvertError : public SystemError {
  public:
    using SystemError::SystemError;
};

[[noreturn]] inline void RaiseDivideByZero() {
    throw MathError(MathError::Kind::DivideByZero);
}
[[noreturn]] inline void RaiseInvalid() {
    throw MathError(MathError::Kind::Invalid);
}
[[noreturn]] inline void RaiseOverflow() {
    throw MathError(MathError::Kind::Overflow);
}

}  // namespace engine
