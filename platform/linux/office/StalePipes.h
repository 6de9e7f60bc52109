#pragma once

#include <string>

/** The file of the office's UNO pipe `pipeName` for this user (the office makes it under /tmp). */
std::string OfficePipePath(const std::string& pipeName);

/**
 * Removes this user's office pipe files that no process listens on any more: our own UNO pipes and the offices'
 * single-instance pipes that a killed office leaves in /tmp (or /var/tmp). A pipe that some process still has
 * open, even one still starting, is kept. Never throws.
 */
void RemoveStaleOfficePipes();
