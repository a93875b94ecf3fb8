#pragma once

#include <QString>

// The identifier of this computer sent with every web request: stable for one machine,
// the same in every request. Derived from the system's machine id through a keyed hash,
// so that the machine id itself never leaves the computer.
QString deviceIdentifier();
