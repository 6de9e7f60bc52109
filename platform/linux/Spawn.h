#pragma once

#include <sys/types.h>

/**
 * Starts `argv[0]` with `envp`, never through a shell, with no signal blocked and the signals that we handle or
 * ignore back at their defaults. Standard input is `input` (or /dev/null when negative); standard output and error
 * go to /dev/null. With `newGroup` the program leads a process group of its own. Returns its process id, or 0 with
 * `error` set to the errno value.
 */
pid_t SpawnProgram(char* const argv[], char* const envp[], int input, bool newGroup, int* error);
