#include "convert/WordCheck.h"

// Stub until the renderer work lands.
bool CheckWordInstalled(Services&, QWidget*)
{
    return true;
}
