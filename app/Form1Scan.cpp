// "Add All RTF Files In Folder" and the sample files.
#include "app/Form1.h"

#include "app/Samples.h"

void Form1::PushButton4_Click() {}

void Form1::PushButton6_Click() {}
