// Helpers of the number-text tests: the separator saved and restored, rows in both separators,
// and the message of a conversion error.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "numtext/numtext.h"
#include "support/raised.h"
#include "support/separator.h"

/// The text with every ',' and '.' exchanged: a comma-separator row as the same row with a
/// point separator.
inline std::string SwapSeparators(std::string text) {
    for (char& c : text) {
        if (c == ',') {
            c = '.';
        } else if (c == '.') {
            c = ',';
        }
    }
    return text;
}

/// Every comma-separator row twice: as it is, and with the separators exchanged for a point
/// separator; the row names get "_Comma" and "_Point".
template <typename Row>
std::vector<Row> InBothSeparators(const std::vector<Row>& commaRows) {
    std::vector<Row> rows;
    for (Row row : commaRows) {
        Row point = row;
        point.name += "_Point";
        point.text = SwapSeparators(point.text);
        point.separator = '.';
        row.name += "_Comma";
        rows.push_back(std::move(row));
        rows.push_back(std::move(point));
    }
    return rows;
}

/// The message of the conversion error that `body` raises, or "" when it raises none.
template <typename F>
std::string ConvertErrorMessage(F&& body) {
    return RaisedMessage<core::ConvertError>(body);
}
