#include "Debrief.h"
