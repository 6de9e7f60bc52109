#include "platform/linux/cups/CupsPrinters.h"
