#pragma once

/** Answers --help (-h) and --version on standard output, before the window system is touched, so both work
    without a display. Returns the exit code when it answered; -1 when the window is to start. */
int AnswerInfoOption(int argc, const char* const* argv, const char* version);
