#pragma once

#include <QString>

/** This process as the PDF printer can tell it apart from a later one that reuses its number: "<pid> <start>",
    the start being the kernel's start time of the process (field 22 of /proc/<pid>/stat). Never throws. */
QString ThisProcessIdentity();
