#include "platform/linux/cups/FileRegistryStore.h"
