#pragma once

// The programs speak Brazilian Portuguese: on a workstation without a configured locale
// (C or POSIX) the dates and numbers that follow the regional settings use Portuguese forms
// ("14/12/2026 23:31:45"), not the C locale's ("14 Dec 2026"). Call once at the start,
// before any text is formatted.
void useStationLocale();
