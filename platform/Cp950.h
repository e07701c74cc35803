#pragma once
// Code page 950: the Chinese texts of the include files and of the files the program writes.

#include <QByteArray>
#include <QString>

// Text in code page 950; a character it lacks becomes '?'. UTF-8 when no converter exists.
QByteArray ToCp950(const QString& Text);
// Code-page-950 bytes as text; a byte that is no character is kept as Latin-1.
QString DecodeCp950(const QByteArray& Bytes);
// Text in code page 950, or Read itself while Text is still what Read decodes to: a text
// read from a file and written back unchanged keeps its bytes, also those that are no code
// page 950 text (which DecodeCp950 and ToCp950 do not carry through).
QByteArray ToCp950Keeping(const QString& Text, const QByteArray& Read);
