#pragma once

#include "failure/Result.h"

#include <string>

// The gzip form of a text, for scripted replies sent with "Content-Encoding: gzip"; a
// failure when zlib refuses to compress it.
Result<std::string> gzipped(const std::string &text);
