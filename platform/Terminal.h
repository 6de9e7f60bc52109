#pragma once

#include <cstdio>

/** Whether `stream` is a terminal (a progress line may then update itself in place). Never throws. */
bool IsTerminal(std::FILE* stream);

/** The width of the terminal behind `stream` in columns; 80 when it cannot be told. Never throws. */
int TerminalColumns(std::FILE* stream);
