// Includes a folder above its own.
#include "model/doc.h"
