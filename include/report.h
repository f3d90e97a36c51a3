// One place that prints fatal messages, so every failure path looks the same:
// "Quenzar: <text>" on standard error, flushed. The caller then returns its
// failure status up to main, which ends the run with exit status 1.
#ifndef QUENZAR_REPORT_H
#define QUENZAR_REPORT_H

#include <string>

// Writes "Quenzar: " + text and a line end to standard error.
void ReportError(const std::string& text);

// Writes "Quenzar: " + file + ": " + text and a line end to standard error.
void ReportFileError(const std::string& file, const std::string& text);

// A short printable form of a token for messages: at most 24 characters,
// control and non-ASCII bytes shown as \xNN.
std::string ShowToken(const std::string& token);

#endif
