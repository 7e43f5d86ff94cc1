// The decimal separator is process state: a test that sets it leaves it as it found it.
#pragma once

#include <gtest/gtest.h>

#include "numtext/numtext.h"

class SeparatorTest : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = numtext::DecimalSeparator(); }
    void TearDown() override { numtext::SetDecimalSeparator(saved_); }

  private:
    char saved_ = '.';
};
