#pragma once

#include <string>

// The gzip form of a text, for scripted replies sent with "Content-Encoding: gzip".
std::string gzipped(const std::string &text);
