#pragma once
// The sweep's step-table files in the program's folder: Fluke.txt and Power.txt (the
// instrument step lists), Register.txt, Delay.txt and ACM.txt (the register step table with
// each step's wait and reference voltage). Fields sit at fixed character positions,
// blank-padded on the left; lines end in CR LF; texts are in code page 950. The menu
// commands that fill the sweep windows' tables from them are app/StepTableCommands.

#include <QByteArray>
#include <QString>

inline constexpr const char* FlukeTableFile = "Fluke.txt";
inline constexpr const char* PowerTableFile = "Power.txt";
inline constexpr const char* RegisterTableFile = "Register.txt";
inline constexpr const char* DelayTableFile = "Delay.txt";
inline constexpr const char* AcmTableFile = "ACM.txt";

// Loader defaults for steps that Delay.txt or ACM.txt do not reach.
inline constexpr const char* DefaultDelayText = "15";
inline constexpr const char* DefaultAcmText = "2.4";

// Pieces of the formats.
// The hex digits of Bytes, in their order.
QString HexDigitsOf(const QByteArray& Bytes);
// The shortest general decimal form of a reference voltage (2.40 gives "2.4").
QString AcmText(double Value);
