#pragma once

#include <sys/types.h>

/** Where a started program stands among the process groups and sessions. */
enum class SpawnPlace {
    SameGroup,  // in our own process group: it gets what the terminal or a kill of our group sends us
    NewGroup,   // leads a process group of its own, in our session
    NewSession, // leads a session of its own: a signal to our group or the end of our terminal never reaches it
};

/**
 * Starts `argv[0]` with `envp`, never through a shell, with no signal blocked and the signals that we handle or
 * ignore back at their defaults. Standard input is `input` (or /dev/null when negative); standard output and error
 * go to /dev/null. Returns its process id, or 0 with `error` set to the errno value.
 */
pid_t SpawnProgram(char* const argv[], char* const envp[], int input, SpawnPlace place, int* error);
