// What the engine, number text and the desktop layer share: the extended number type and the
// system's errors. Every failure the program reports is one of these exceptions; the windows'
// event guard catches the common base and shows its message in the error box.
#pragma once

#include <cfloat>
#include <stdexcept>
#include <string>

namespace core {

/// The 80-bit x87 extended format in which parameters and intermediate results are held.
using extended = long double;
static_assert(LDBL_MANT_DIG == 64, "extended must be the 80-bit x87 format (64-bit significand)");
static_assert(DBL_MANT_DIG == 53, "double must be IEEE binary64");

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

}  // namespace core
