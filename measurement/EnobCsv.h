#pragma once
// The ENOB CSV file: the samples 16 to a line, then the header and the seven results.
// Lines end CR LF; the header is in code page 950; numbers use "." in any locale.

#include <QByteArray>
#include <QString>
#include <cstdint>

class EnobGridModel;
struct STND;

// The results header in code page 950.
QByteArray EnobCsvHeader();

// The file's bytes from the first Count value cells of the grid. Integers are written as
// integers, re-averaged fractions with two decimals; writing stops at the first empty cell,
// and only complete lines of 16 are written.
QByteArray BuildEnobCsv(const EnobGridModel& Grid, int32_t Count, const STND& Results);
