#pragma once

#include <QString>

#include <exception>

// The text of a failure for the processing log, in the station's language: the JSON
// library's own (English) messages become a Portuguese sentence; every other failure of
// the engine already speaks Portuguese and is taken as it is.
QString textOfError(const std::exception &error);
