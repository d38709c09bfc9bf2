// Includes a peer front end.
#include "app/window.h"
