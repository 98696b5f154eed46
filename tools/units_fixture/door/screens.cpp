#include "door/screens.h"

#include "door/store.h"
