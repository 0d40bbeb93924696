#include "DurableSave.h"
