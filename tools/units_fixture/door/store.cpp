#include "door/store.h"

#include "door/screens.h"
