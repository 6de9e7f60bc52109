#pragma once

#include <QString>

/** The path of a file that lies beside the running program (found through its real path, so a link to the program
    does not mislead it; tests run from a folder beside the program's bin folder); empty when there is none. */
QString BesideProgram(const QString& name);
