#include "platform/linux/files/PosixFileSystem.h"
