#pragma once

#include "failure/Result.h"

#include <QString>

// A decimal value as the web service expects it: a fixed number of decimals, at least one
// integer digit, no thousands separator and "." as the decimal separator whatever the
// workstation's locale (2 -> "2.000" with three decimals, 12.5 -> "12.50" with two).
// The value is rounded half away from zero on its shortest decimal form, so 2.675 gives
// "2.68" although its nearest double lies just below. Infinities and NaN are a BadValue
// failure.
Result<QString> decimalText(double value, int decimals);
