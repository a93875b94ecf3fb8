#pragma once

#include <QString>

// The test an e-mail address passes before it is sent to the web service: upper-cased and
// trimmed, its first "@" stands at position 2 or later, something follows it, and the
// first "." after it stands at position 3 or later of that part. Nothing else is looked at.
bool isValidEmail(const QString &address);
