/*
 * Starts a program with posix_spawn, with attributes and file actions set before it runs: an empty
 * signal mask, default dispositions for the listed signals, a chosen place among process groups
 * and sessions, and standard input from a descriptor or /dev/null, with output and error
 * discarded.
 */
#include "platform/linux/Spawn.h"

#include <csignal>
#include <initializer_list>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

pid_t SpawnProgram(char* const argv[], char* const envp[], int input, SpawnPlace place, int* error)
{
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (place == SpawnPlace::NewGroup)
        flags |= POSIX_SPAWN_SETPGROUP;
    else if (place == SpawnPlace::NewSession)
        flags |= POSIX_SPAWN_SETSID; // set before the program runs: no moment in which our group's signals reach it
    posix_spawnattr_setflags(&attr, flags);
    // With SETPGROUP, group 0 makes the child's own pid its group id; without that flag the value
    // is not used.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGHUP, SIGPIPE, SIGTERM, SIGQUIT, SIGCHLD, SIGALRM})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be a path; it returns the error number
    // rather than setting errno.
    const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (error)
        *error = rc;
    return rc == 0 ? pid : 0;
}
